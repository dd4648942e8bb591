#!/bin/sh
# cmake/ensure-deps.sh [--optional] GROUP...
# Makes sure the Debian packages that a make target needs are there: installs what is missing when
# run as root, otherwise prints the exact command to run and fails. With --optional, what cannot be
# installed is only reported: the tests that need it say so and are skipped.
set -eu

optional=""
if [ "${1:-}" = "--optional" ]; then
    optional=yes
    shift
fi

packages=""
for group in "$@"; do
    case "$group" in
        build) packages="$packages cmake ninja-build g++ googletest libcli11-dev libbenchmark-dev pkgconf python3" ;;
        test) packages="$packages vim" ;;  # the test of the Vim recipe runs Vim itself
        win32) packages="$packages g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 wine wine32:i386" ;;
        bench) packages="$packages mariadb-test-data python3-sqlparse pgformatter gnuplot-nox" ;;
        fuzz) packages="$packages clang libclang-rt-dev llvm" ;;
        format) packages="$packages clang-format" ;;
        lint) packages="$packages clang-format clang-tidy" ;;
        # Debian's emscripten; npm installs the browser test's driver. A Node.js from elsewhere
        # may bring npm itself, and Debian's npm would replace that Node.js.
        web) packages="$packages emscripten"
             command -v npm >/dev/null 2>&1 || packages="$packages npm" ;;
        browser) packages="$packages chromium" ;;
        # The arm64 run-times as an AArch64 machine has them, for the programs qemu runs.
        arm64) packages="$packages g++-aarch64-linux-gnu qemu-user libc6:arm64 libstdc++6:arm64" ;;
        *) echo "ensure-deps: unknown group '$group'" >&2; exit 2 ;;
    esac
done

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

# The foreign architectures that the missing packages need and dpkg does not have yet.
add_arches=""
for arch in i386 arm64; do
    case "$missing" in
        *:$arch*) dpkg --print-foreign-architectures | grep -qx $arch || add_arches="$add_arches $arch" ;;
    esac
done

if [ "$(id -u)" -eq 0 ]; then
    echo "installing:$missing"
    for arch in $add_arches; do dpkg --add-architecture "$arch"; done
    if [ -n "$optional" ]; then
        { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y$missing; } ||
            echo "ensure-deps: could not install$missing; the tests that need it are skipped" >&2
        exit 0
    fi
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y$missing
elif [ -n "$optional" ]; then
    echo "not installed:$missing; the tests that need it are skipped (as root: apt-get install -y$missing)" >&2
    exit 0
else
    echo "missing Debian packages:$missing" >&2
    echo "install them as root with:" >&2
    if [ -n "$add_arches" ]; then
        adds=""
        for arch in $add_arches; do adds="${adds}sudo dpkg --add-architecture $arch && "; done
        echo "  ${adds}sudo apt-get update && sudo apt-get install -y$missing" >&2
    else
        echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
    fi
    exit 1
fi
