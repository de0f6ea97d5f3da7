#!/usr/bin/env bash
# Makes company-<version>.tesvarbak: a company file made by the schema code of an earlier commit (make_earlier.sh),
# with rows.sql, in the program's backup envelope of a plain backup ("TSVBK1", flags 0, the gzip stream of the
# whole file). Run from this folder, for example:
#   ./make_golden.sh 9a733ee845d0606039494dcbdbc8733e4df76a1f 89      (the first commit at core schema 89)
#   ./make_golden.sh c9901420bc2a934c80a4693987ba3bd6099462fc 90      (core 90, clinic module 9)
#   ./make_golden.sh 236ec167d9c0e3e3cb63e435a68692bace6cae05 117     (the last commit at core schema 117)
#   ./make_golden.sh 6704fa7b2f3fd8632cf88b60a10f08fc8799c09e 124     (a 124 without the lines' declared VAT)
#   ./make_golden.sh 7d64df389ad72160e9704860e58fe4eeea139fca 127   (the last commit at core schema 127)
set -euo pipefail
commit="$1"; version="$2"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
"$here/make_earlier.sh" "$commit" "$tmp/company.db" > /dev/null
sqlite3 "$tmp/company.db" < "$here/rows.sql"
test "$(sqlite3 "$tmp/company.db" "SELECT v FROM app_meta WHERE k = 'schema_version'")" = "$version"
python3 - "$tmp/company.db" "$here/company-$version.tesvarbak" <<'PY'
import gzip, sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(b"TSVBK1\x00" + gzip.compress(data, 9, mtime=0))
PY
