#!/bin/sh
# tests/in_place_under_wine.sh TAMRIX_EXE
# tamrix.exe -i on what only the Linux side of Wine can make: a symbolic link, a FIFO, and Ctrl-C,
# which Wine hands to the console control handler when the process gets SIGINT.
set -u
exe=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/tamrix-wine-in-place.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# A symbolic link is followed: the target gets the result, the link stays.
printf ' select a from t' >target.sql
ln -s target.sql link.sql
wine "$exe" sql -i link.sql >out 2>err || fail "-i on a link: status $?: $(cat err)"
[ -L link.sql ] || fail "the link was replaced by a file"
[ "$(cat target.sql)" = "$(printf ' select a from t' | wine "$exe" sql)" ] || fail "the target was not laid out"

# A FIFO is refused without being opened (opened, it would wait here for a writer).
mkfifo pipe.sql
timeout 60 wine "$exe" sql -i pipe.sql >out 2>err
status=$?
[ $status -eq 1 ] || fail "-i on a FIFO: status $status"
grep -q 'pipe.sql is not a regular file' err || fail "-i on a FIFO: $(cat err)"
[ -p pipe.sql ] || fail "the FIFO was replaced"

# Ctrl-C while the temporary file exists removes it; the status is 128 + 2, the file intact.
head -c 200000000 /dev/zero | tr '\0' e >large.txt
before=$(cksum <large.txt)
wine "$exe" vornish -i large.txt >out 2>err &
child=$!
seen=no
for _ in $(seq 1 30000); do
    if ls -a | grep -q '^\.tamrix-'; then seen=yes; break; fi
    sleep 0.002
done
kill -INT $child
wait $child
status=$?
[ $seen = yes ] || fail "the temporary file never appeared"
[ $status -eq 130 ] || fail "Ctrl-C: status $status"
left=$(ls -a | grep tamrix-)
[ -z "$left" ] || fail "left behind: $left"
after=$(cksum <large.txt)
[ "$after" = "$before" ] || [ "$(tr -d 'e3E=' <large.txt | wc -c)" -eq 0 ] || fail "large.txt is neither old nor new"

[ $failed -eq 0 ] && echo "passed: link followed, FIFO refused, Ctrl-C cleaned up"
exit $failed
