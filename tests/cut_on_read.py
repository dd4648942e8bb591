#!/usr/bin/env python3
"""cut_on_read.py FILE READ SIZE READY

Plays another program that cuts FILE short while tamrix reads it: it watches the reads of FILE
(fanotify permission events, which hold each read until they are answered), and before the READ-th
read goes on it cuts the file to SIZE bytes. It writes the file READY once it watches, and ends
after the cut (status 0), after a minute without it (status 4), or at once with status 3 and the
reason when the system does not let it watch (fanotify needs root)."""
import ctypes
import os
import select
import struct
import sys
import time

FAN_CLOEXEC = 0x01
FAN_CLASS_CONTENT = 0x04
FAN_MARK_ADD = 0x01
FAN_ACCESS_PERM = 0x00020000
FAN_ALLOW = 0x01
AT_FDCWD = -100
EVENT = struct.Struct("=IBBHQii")  # event_len, vers, reserved, metadata_len, mask, fd, pid


def main():
    path, wanted, size, ready = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    libc = ctypes.CDLL(None, use_errno=True)
    libc.fanotify_init.argtypes = [ctypes.c_uint, ctypes.c_uint]
    libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
    watch = libc.fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, os.O_RDONLY)
    if watch < 0 or libc.fanotify_mark(watch, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.encode()) < 0:
        print("fanotify cannot watch reads here: %s" % os.strerror(ctypes.get_errno()))
        return 3
    open(ready, "w").close()
    reads = 0
    deadline = time.monotonic() + 60
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([watch], [], [], left)[0]:
            print("saw %d reads of %s, not %d" % (reads, path, wanted))
            return 4
        events = os.read(watch, 4096)
        offset, cut = 0, False
        while offset + EVENT.size <= len(events):
            length, _, _, _, mask, fd, _ = EVENT.unpack_from(events, offset)
            if mask & FAN_ACCESS_PERM:
                reads += 1
                if reads == wanted:
                    os.truncate(path, size)
                    cut = True
                os.write(watch, struct.pack("=iI", fd, FAN_ALLOW))
            os.close(fd)
            offset += length
        if cut:
            return 0


if __name__ == "__main__":
    sys.exit(main())
