#!/usr/bin/env bash
# Fails when a tracked C++ source file differs from what the repository's .clang-format
# makes of it, and names each such file with the difference.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang-format
status=0
while IFS= read -r -d '' file; do
  if ! clang-format --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -; then
    status=1
  fi
done < <(git ls-files -z '*.cpp' '*.h')
[ "$status" -eq 0 ] && echo "Every source file is formatted."
exit "$status"
