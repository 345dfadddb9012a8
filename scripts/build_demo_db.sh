#!/usr/bin/env bash
# Builds the sample installation's template database from the sources in
# demo/: ./scripts/build_demo_db.sh OUT.db (default build/VADoda_Init.db).
# The repository holds only the sources; the database is always built anew.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/VADoda_Init.db}"
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac

command -v sqlite3 >/dev/null || { echo "build_demo_db: sqlite3 is missing (run ./scripts/deps.sh)" >&2; exit 1; }

# readfile() gives NULL for a missing file, which would leave a script or a
# page silently empty: every file that the SQL names must exist.
cd "$root/demo"
missing=0
while IFS= read -r file; do
  [ -f "$file" ] || { echo "build_demo_db: $file (named in vadoda_init.sql) is missing" >&2; missing=1; }
done < <(grep -o "readfile('[^']*')" vadoda_init.sql | sed "s/^readfile('//; s/')\$//")
[ "$missing" -eq 0 ] || exit 1

mkdir -p "$(dirname "$out")"
tmp="$(mktemp "$out.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
rm -f "$tmp"
sqlite3 -bail "$tmp" < vadoda_init.sql
mv "$tmp" "$out"
trap - EXIT
echo "built $out"
