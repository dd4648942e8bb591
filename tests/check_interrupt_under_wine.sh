#!/bin/sh
# tests/check_interrupt_under_wine.sh TAMRIX_EXE PROBE_DLL
# Ctrl-C to tamrix.exe --check, which Wine hands to the console control handler when the process
# gets SIGINT, while the rules' children hang in the probe: every child ends, the check's folder
# goes, and the status is 128 + 2.
set -u
exe=$1
probe=$2
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
out=$(mktemp "${TMPDIR:-/tmp}/tamrix-wine-interrupt.XXXXXX") || exit 1
trap 'rm -f "$out"' EXIT

# The children of this check: Windows processes whose command line names the probe after "--", as
# Wine spells its path.
windows_probe=$(winepath -w "$probe")
children() { ps -eo args | grep -F -- "--check-rule" | grep -F -- "-- $windows_probe" | grep -v grep; }

wine "$exe" --check "$probe" >"$out" 2>&1 &
check=$!
for _ in $(seq 1 600); do
    [ "$(children | wc -l)" -ge 3 ] && break
    sleep 0.05
done
# By now the quick rules are done, and the ones that reach a long text hang in it.
sleep 2
folder=$(children | head -1 | sed 's/.*--check-dir \([^ ]*\)\\[^\\ ]* .*/\1/')
running=$(children | wc -l)
kill -INT $check
wait $check
status=$?
failed=0
fail() { printf 'FAILED: %s\n' "$*"; failed=1; }
[ "$running" -ge 3 ] || fail "only $running children ran"
[ $status -eq 130 ] || fail "Ctrl-C: status $status: $(cat "$out")"
for _ in $(seq 1 100); do
    [ -z "$(children)" ] && break
    sleep 0.05
done
[ -z "$(children)" ] || fail "children outlived the check: $(children)"
unix=$(winepath -u "$folder" 2>/dev/null)
[ -n "$unix" ] && [ ! -e "$unix" ] || fail "the check's folder $folder ($unix) is left"

[ $failed -eq 0 ] && echo "passed: $running children ended, the folder removed, status 130"
exit $failed
