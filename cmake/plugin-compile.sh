#!/bin/sh
# plugin-compile.sh <compiler> ARGS...: compiles or links a part of a plug-in as <compiler> would,
# and explains the errors whose cause the compiler's own words leave out.
#
# A MinGW-w64 "-posix" compiler driver is replaced by its win32 threading-model twin, so that what
# it compiles and links uses the run-times built on Windows' own primitives. That model has no
# std::mutex, std::thread and the like in GCC before 13: a compile that misses them says so, and
# names the kit's lock. A link whose contract exports are missing names what the sources defined
# instead, C++ names that lack C linkage.
set -u
compiler=$1
shift
case $compiler in
*-posix) compiler=${compiler%-posix}-win32 ;;
esac

errors=$(mktemp "${TMPDIR:-/tmp}/tamrix-compile.XXXXXX") || exit 125
trap 'rm -f "$errors"' EXIT
"$compiler" "$@" 2>"$errors"
status=$?
cat "$errors" >&2
[ "$status" -eq 0 ] && exit 0

threads='(mutex|recursive_mutex|timed_mutex|recursive_timed_mutex|shared_mutex|shared_timed_mutex|condition_variable|condition_variable_any|thread|jthread|future|shared_future|promise|packaged_task|async|call_once|once_flag|scoped_lock|counting_semaphore|binary_semaphore|latch|barrier)'
if [ "${compiler%-win32}" != "$compiler" ] &&
    grep -Eq ".$threads. (in namespace .std. does not name a|is not a member of .std.)" "$errors"; then
    missing=$(grep -Eo ".$threads. (in namespace .std. does not name a|is not a member of .std.)" "$errors" |
        sed -E 's/^.([a-z_]+). .*/std::\1/' | sort -u | tr '\n' ' ')
    echo "tamrix: ${missing}is not there in Windows plug-ins: the kit compiles them with the win32" \
        "threading model ($compiler), whose C++ library has no std::mutex, std::thread or" \
        "std::condition_variable; the POSIX model's has them through winpthreads, which keeps a TLS" \
        "slot, two handles and heap from every load. For a lock, use TamrixLock from" \
        "<tamrix/plugin_lock.h> (static, takes nothing at load); a plug-in starts no threads." >&2
fi

# The linkers' words: MinGW's ld for a module-definition file, GNU ld for --require-defined.
nm=$(echo "$compiler" | sed -E 's/-(gcc|g\+\+|c\+\+|cc)(-[a-z0-9]+)?$/-nm/')
[ "$nm" = "$compiler" ] && nm=nm
for name in $(sed -nE -e 's/.*cannot export ([A-Za-z_][A-Za-z_0-9]*): symbol not defined.*/\1/p' \
    -e 's/.*required symbol .([A-Za-z_][A-Za-z_0-9]*). not defined.*/\1/p' "$errors" | sort -u); do
    defined=""
    for arg in "$@"; do
        case $arg in
        *.o | *.obj) defined="$defined $("$nm" -g --defined-only "$arg" 2>/dev/null |
            sed -nE "s/.* _?(_Z[0-9]*${#name}${name}[^ ]*)$/\1/p")" ;;
        esac
    done
    defined=$(echo $defined)
    echo "tamrix: the plug-in defines no C function $name${defined:+ (it defines $defined)}: give the" \
        "exports C linkage (extern \"C\"), or include <tamrix/plugin_contract.h>, which declares them so" >&2
done
exit "$status"
