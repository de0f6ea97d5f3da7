#!/usr/bin/env bash
# How the earlier company files and schema texts beside this script were made: the schema code of an earlier
# commit of this repository is built on its own (with this folder's schema_dump.cpp) in a scratch worktree,
# and run to make a new company file at that commit's versions with a few rows.
#   make_earlier.sh <commit> <out.db> [sql ...]   prints the file's schema objects
set -euo pipefail
commit="$1"; out="$2"; shift 2
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(git -C "$here" rev-parse --show-toplevel)"
tmp="$(mktemp -d)"
trap 'git -C "$repo" worktree remove --force "$tmp/src" >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
git -C "$repo" worktree add --detach "$tmp/src" "$commit" >/dev/null 2>&1
cd "$tmp/src"
srcs=$(ls database/schema/*.cpp core/errors/*.cpp core/format/*.cpp core/dates/*.cpp \
       database/gateway/{sql_value,sql_statement,sql_json,data_gateway,local_database,database_file_header}.cpp 2>/dev/null || true)
mkdir -p "$tmp/o"
for s in $srcs "$here/schema_dump.cpp"; do
  echo "g++ -std=c++20 -O0 -w -I$tmp/src -I$tmp/src/build -c $s -o $tmp/o/$(echo "$s" | tr / _).o"
done | xargs -P "${JOBS:-8}" -I{} sh -c '{}'
g++ -o "$tmp/dump" "$tmp"/o/*.o -lsqlite3 -lcrypto -Wl,--unresolved-symbols=ignore-all
rm -f "$out"
"$tmp/dump" "$out" "$@"
