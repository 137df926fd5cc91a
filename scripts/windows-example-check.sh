#!/usr/bin/env bash
# Extracts and repacks the example archive (scripts/example.sh) with brindle.exe under Wine
# and with the native brindle, converting its GMD, TEX (through DDS, then PNG) and XFS files
# both ways, and checks that both give the same bytes: the extracted files, the file order,
# the log, the messages and the repacked archive, which must also equal the original.
set -euo pipefail
cd "$(dirname "$0")/.."
reference=build/example
[ -f "$reference/example.arc" ] || scripts/example.sh >/dev/null
[ -f build-windows/app/brindle.exe ] || scripts/windows-build.sh >/dev/null
source scripts/wine-env.sh
work=build-windows/example-check
rm -rf "$work"

# extract_and_repack FOLDER TEXTURE-OPTIONS PROGRAM...
extract_and_repack() {
  local folder="$work/$1" texture=$2
  shift 2
  mkdir -p "$folder"
  cp "$reference/example.arc" "$folder/"
  # shellcheck disable=SC2086 # the texture options are words of their own
  (cd "$folder" && "$@" -x -re6 -gmd -tex $texture -xfs -txt example.arc > extract.out &&
    "$@" -c -pc -re6 -gmd -tex $texture -xfs -txt example > pack.out)
}
native=$PWD/build/app/brindle windows=$PWD/build-windows/app/brindle.exe
extract_and_repack native "" "$native"
extract_and_repack windows "" wine "$windows"
# The texture as a PNG, which packs back into the same TEX.
extract_and_repack native-png -png "$native"
extract_and_repack windows-png -png wine "$windows"
# The Windows console ends its lines with CR LF.
sed -i 's/\r$//' "$work"/windows*/extract.out "$work"/windows*/pack.out

diff -r "$work/native" "$work/windows"
diff -r "$work/native-png" "$work/windows-png"
diff -r "$reference/example" "$work/windows/example"
cmp "$reference/example.arc.txt" "$work/windows/example.arc.txt"
cmp "$reference/example.arc" "$work/windows/example.arc"
cmp "$reference/example.arc" "$work/windows-png/example.arc"
echo "brindle.exe under Wine extracts and repacks the example archive to the native bytes, with DDS and PNG images."
