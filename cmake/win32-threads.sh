#!/bin/sh
# win32-threads.sh <compiler> ARGS...: runs the win32 threading-model twin of a MinGW-w64
# "-posix" compiler driver with the same arguments, so that what it compiles and links uses the
# run-times built on Windows' own primitives.
set -eu
compiler=$1
shift
exec "${compiler%-posix}-win32" "$@"
