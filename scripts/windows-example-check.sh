#!/usr/bin/env bash
# Extracts and repacks the example archive (scripts/example.sh) with brindle.exe under Wine
# and with the native brindle, converting its GMD, TEX and XFS files both ways, and checks
# that both give the same bytes: the extracted files, the file order, the log, the messages
# and the repacked archive, which must also equal the original.
set -euo pipefail
cd "$(dirname "$0")/.."
reference=build/example
[ -f "$reference/example.arc" ] || scripts/example.sh >/dev/null
[ -f build-windows/app/brindle.exe ] || scripts/windows-build.sh >/dev/null
source scripts/wine-env.sh
work=build-windows/example-check
rm -rf "$work"

extract_and_repack() {
  local folder="$work/$1"
  shift
  mkdir -p "$folder"
  cp "$reference/example.arc" "$folder/"
  (cd "$folder" && "$@" -x -re6 -gmd -tex -xfs -txt example.arc > extract.out &&
    "$@" -c -pc -re6 -gmd -tex -xfs -txt example > pack.out)
}
extract_and_repack native "$PWD/build/app/brindle"
extract_and_repack windows wine "$PWD/build-windows/app/brindle.exe"
# The Windows console ends its lines with CR LF.
sed -i 's/\r$//' "$work/windows/extract.out" "$work/windows/pack.out"

diff -r "$work/native" "$work/windows"
diff -r "$reference/example" "$work/windows/example"
cmp "$reference/example.arc.txt" "$work/windows/example.arc.txt"
cmp "$reference/example.arc" "$work/windows/example.arc"
echo "brindle.exe under Wine extracts and repacks the example archive to the native bytes."
