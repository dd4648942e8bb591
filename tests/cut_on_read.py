#!/usr/bin/env python3
"""cut_on_read.py FILE READ SIZE FOLDER

Plays another program that cuts FILE short while tamrix reads it: it watches the opens and reads
of FILE (fanotify permission events, which hold each until it is answered), and before the READ-th
read since the file was last opened goes on, it cuts the file to SIZE bytes. It makes the file FOLDER/watching once it watches. It
ends after the cut (status 0), after a minute without it (status 4), or at once with status 3 when
the system does not let it watch (fanotify needs root), and leaves its status and why in the file
FOLDER/ended: Wine does not wait for a Linux program, so its tests wait for that file."""
import ctypes
import os
import select
import struct
import sys
import time

FAN_CLOEXEC = 0x01
FAN_CLASS_CONTENT = 0x04
FAN_MARK_ADD = 0x01
FAN_OPEN_PERM = 0x00010000
FAN_ACCESS_PERM = 0x00020000
FAN_ALLOW = 0x01
AT_FDCWD = -100
EVENT = struct.Struct("=IBBHQii")  # event_len, vers, reserved, metadata_len, mask, fd, pid


def watch_and_cut(path, wanted, size, folder):
    libc = ctypes.CDLL(None, use_errno=True)
    libc.fanotify_init.argtypes = [ctypes.c_uint, ctypes.c_uint]
    libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
    watch = libc.fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, os.O_RDONLY)
    if watch < 0 or libc.fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ACCESS_PERM, AT_FDCWD, path.encode()) < 0:
        return 3, "fanotify cannot watch reads here: %s" % os.strerror(ctypes.get_errno())
    open(os.path.join(folder, "watching"), "w").close()
    reads = 0
    deadline = time.monotonic() + 60
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([watch], [], [], left)[0]:
            return 4, "saw %d reads of %s, not %d" % (reads, path, wanted)
        events = os.read(watch, 4096)
        offset, cut = 0, False
        while offset + EVENT.size <= len(events):
            length, _, _, _, mask, fd, _ = EVENT.unpack_from(events, offset)
            if mask & FAN_OPEN_PERM:
                reads = 0
            if mask & FAN_ACCESS_PERM:
                reads += 1
                if reads == wanted and not cut:
                    os.truncate(path, size)
                    cut = True
            os.write(watch, struct.pack("=iI", fd, FAN_ALLOW))
            os.close(fd)
            offset += length
        if cut:
            return 0, "cut %s to %d bytes before read %d" % (path, size, wanted)


def main():
    folder = sys.argv[4]
    status, why = watch_and_cut(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), folder)
    with open(os.path.join(folder, "ended.part"), "w") as ended:
        ended.write("%d\n%s\n" % (status, why))
    os.rename(os.path.join(folder, "ended.part"), os.path.join(folder, "ended"))
    return status


if __name__ == "__main__":
    sys.exit(main())
