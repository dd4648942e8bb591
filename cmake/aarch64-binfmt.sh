#!/bin/sh
# cmake/aarch64-binfmt.sh COMMAND...
# Runs COMMAND where the kernel hands every AArch64 program to qemu-aarch64. CTest starts the arm64
# test programs under qemu itself, but they start programs of their own (tamrix, and its --check
# children), which qemu does not follow into an exec. The registration is made in a user and mount
# namespace of COMMAND's own, with a binfmt_misc instance of its own (Linux 6.7 and later), so
# nothing changes for the rest of the machine and no privilege is needed; on an older kernel, an
# AArch64 registration of the machine's own (Debian's qemu-user-binfmt) serves instead.
set -eu

# qemu's code generator takes its blocks from glib's slice allocator, whose lock a fork can find
# held by another thread of the program: the child, a check's rule on its way to exec, then waited
# for it for ever (seen once in check_tests: the child's qemu in g_slice_alloc under
# tb_gen_code). Taken from malloc, whose locks are kept across a fork, they cannot be.
export G_SLICE=always-malloc

qemu=$(command -v qemu-aarch64) || { echo "aarch64-binfmt: qemu-aarch64 is missing: install qemu-user" >&2; exit 1; }

# The ELF header of an AArch64 executable or shared object, as binfmt_misc reads it ("F": qemu is
# opened now, so the namespace's programs find it whatever their root).
rule=':tamrix-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
rule="$rule"':\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
rule="$rule:$qemu:F"

own_binfmt='mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc'
if ! unshare --user --map-root-user --mount sh -c "$own_binfmt" 2>/dev/null; then
    if grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null; then
        exec "$@"
    fi
    echo "aarch64-binfmt: cannot have AArch64 programs run through qemu: this kernel gives a user namespace" >&2
    echo "no binfmt_misc of its own (Linux 6.7 and later do), and the machine has no AArch64 registration" >&2
    echo "(as root: apt-get install qemu-user-binfmt, then systemctl restart systemd-binfmt)" >&2
    exit 1
fi

inside="$own_binfmt"' && printf "%s" "$0" >/proc/sys/fs/binfmt_misc/register && exec "$@"'
if [ "$(id -u)" -ne 0 ]; then
    exec unshare --user --map-root-user --mount sh -c "$inside" "$rule" "$@"
fi

# As root, every user and group stays itself inside, as --map-root-user would not have it: the tests
# give files to other owners. The namespace's first process waits for its map, which only a process
# outside can write.
go=$(mktemp -d "${TMPDIR:-/tmp}/tamrix-binfmt.XXXXXX")
trap 'rm -rf "$go"' EXIT
mkfifo "$go/mapped"
unshare --user --mount sh -c 'read -r _ <"$1" && shift && '"$inside" "$rule" "$go/mapped" "$@" &
child=$!
ours=$(readlink /proc/self/ns/user)
while [ "$(readlink "/proc/$child/ns/user" 2>/dev/null || echo "$ours")" = "$ours" ]; do
    kill -0 "$child" 2>/dev/null || break
    sleep 0.01
done
echo '0 0 4294967295' >"/proc/$child/uid_map"
echo '0 0 4294967295' >"/proc/$child/gid_map"
echo go >"$go/mapped"
trap 'kill -TERM "$child" 2>/dev/null' INT TERM HUP
status=0
wait "$child" || status=$?
exit "$status"
