#!/bin/sh
# bench/make_corpus.sh OUT
# The benchmark corpus: every .test file of the MariaDB test suite, in name order, with NUL bytes
# dropped and LF turned into CR LF, as the Windows editor holds text. About 50 MB.
set -eu
out=$1
src=/usr/share/mysql/mysql-test
[ -s "$out" ] && exit 0
[ -d "$src" ] || { echo "make_corpus: $src is missing (Debian package mariadb-test-data)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
find "$src" -name '*.test' -type f -print0 | LC_ALL=C sort -z | xargs -0 cat | tr -d '\000' |
    perl -pe 's/\n/\r\n/' >"$out.part"
mv "$out.part" "$out"
