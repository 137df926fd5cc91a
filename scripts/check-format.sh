#!/usr/bin/env bash
# Fails when a tracked C++ source file differs from what the repository's .clang-format
# makes of it, and shows each such file's difference.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang-format
mapfile -d '' files < <(git ls-files -z '*.cpp' '*.h')
# One pass over every file finds those that differ; only they are formatted again for the difference.
status=0
report=$(clang-format --style=file --dry-run --Werror "${files[@]}" 2>&1) || status=$?
if [ "$status" -eq 0 ]; then
  echo "Every source file is formatted."
  exit 0
fi
mapfile -t differing < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<< "$report" | sort -u)
if [ ${#differing[@]} -eq 0 ]; then
  echo "$report" >&2  # clang-format itself failed
  exit 1
fi
for file in "${differing[@]}"; do
  clang-format --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" - || true
done
echo "Files that differ from .clang-format: ${#differing[@]} (clang-format -i mends them)." >&2
exit 1
