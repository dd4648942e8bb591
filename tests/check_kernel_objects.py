#!/usr/bin/env python3
"""check_kernel_objects.py NM OBJECT...: the objects compiled for a kernel's instructions (their
files named for the instruction set: avx2, avx512) define no function that files compiled for less
could share, unless it is the kernel's own (its name holds the set's, as its types do).

An inline function or template made in such a file and in another, both with external linkage, is
one function to the linker, which keeps either copy: the one compiled for AVX-512 could then run
where the processor has no AVX-512. Functions with internal linkage, and those named for the kernel
(which only the kernel lists call, once the processor is known to have the set), are safe."""
import os
import re
import subprocess
import sys

KERNEL_FILE = re.compile(r"(^|[/\\_])(avx2|avx512)\.cpp\.o(bj)?$")
KERNEL_NAME = re.compile(r"avx2|avx512", re.IGNORECASE)
# The C++ run-time's own, which no file of ours defines the code of.
RUN_TIME = re.compile(r"^(DW\.ref\.|__gxx_personality|__x86\.get_pc_thunk)")


def external_functions(nm, path):
    listing = subprocess.run([nm, "-C", "--defined-only", path], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split(" ", 2)
        if len(fields) == 3 and fields[1] in ("T", "W", "i"):
            yield fields[2]


def main():
    nm, objects = sys.argv[1], [p for arg in sys.argv[2:] for p in arg.split(";") if p]
    checked = [p for p in objects if KERNEL_FILE.search(os.path.basename(p)) or KERNEL_FILE.search(p)]
    if not checked:
        print("no object compiled for a kernel among %d objects" % len(objects))
        return 1
    shared = []
    for path in checked:
        for name in external_functions(nm, path):
            if not KERNEL_NAME.search(name) and not RUN_TIME.search(name):
                shared.append("%s: %s" % (os.path.basename(path), name))
    for line in shared:
        print("shared with files compiled for less:", line)
    print("%d objects compiled for a kernel checked, %d functions they could share" % (len(checked), len(shared)))
    return 1 if shared else 0


if __name__ == "__main__":
    sys.exit(main())
