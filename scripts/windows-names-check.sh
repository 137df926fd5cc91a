#!/usr/bin/env bash
# Packs a folder named Übung日本, whose files and folders have names beyond ASCII, with
# brindle.exe under Wine, extracts that archive and packs the extracted folder again; the
# native brindle does the same. Checks that both give the same bytes (archives, extracted
# files, file order, log and messages), that the repacked archive equals the first, and
# that the log names the files in UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/app/brindle ] || scripts/build.sh >/dev/null
[ -f build-windows/app/brindle.exe ] || scripts/windows-build.sh >/dev/null
source scripts/wine-env.sh
# Wine reads the arguments and the file names in the locale's character set.
export LC_ALL=C.UTF-8
work=build-windows/names-check
rm -rf "$work"
folder="Übung日本"

make_folder() {
  mkdir -p "$1/$folder/データ/Ärger"
  printf 'first file\n' > "$1/$folder/café.00000001"
  head -c 5000 /dev/zero | tr '\0' 'z' > "$1/$folder/データ/テキスト.00000002"
  printf 'ß' > "$1/$folder/データ/Ärger/naïve ß.00000003"
}

pack_extract_repack() {
  local source="$work/$1/source" extracted="$work/$1/extracted"
  shift
  make_folder "$source"
  (cd "$source" && "$@" -c -pc "$folder" > pack.out)
  mkdir -p "$extracted"
  cp "$source/$folder.arc" "$extracted/"
  (cd "$extracted" && "$@" -x -txt "$folder.arc" > extract.out && mv log.txt extract.log &&
    mv "$folder.arc" first.arc && "$@" -c -pc -txt "$folder" > repack.out)
}
pack_extract_repack native "$PWD/build/app/brindle"
pack_extract_repack windows wine "$PWD/build-windows/app/brindle.exe"
# The Windows console ends its lines with CR LF.
sed -i 's/\r$//' "$work"/windows/*/*.out

diff -r "$work/native" "$work/windows"
cmp "$work/windows/extracted/first.arc" "$work/windows/extracted/$folder.arc"
grep -q "^Wrote $folder\\\\データ\\\\テキスト.00000002 (uncompressed)"$'\r'"$" "$work/windows/extracted/extract.log"
echo "brindle.exe under Wine packs, extracts and repacks $folder to the native bytes."
