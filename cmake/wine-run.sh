#!/bin/sh
# Runs a Windows program under Wine and passes on its output and exit status. The output goes
# through files, because Wine's helper processes outlive the program and would hold a pipe open.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/tamrix-wine.XXXXXX") || exit 125
trap 'rm -rf "$dir"' EXIT
WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=} wine "$@" >"$dir/out" 2>"$dir/err"
status=$?
cat "$dir/out"
cat "$dir/err" >&2
exit $status
