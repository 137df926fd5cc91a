#!/usr/bin/env bash
# Builds brindle, makes a small example archive, extracts it and shows what came out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
brindle="$PWD/build/app/brindle"
work=build/example
rm -rf "$work" && mkdir -p "$work/example/chr/pl0000" "$work/example/message"
cd "$work"
# A few resource-like files named the way an extracted Resident Evil 6 archive names them.
printf 'Example model data\n%.0s' $(seq 1 200) > example/chr/pl0000/pl0000.mod
seq 1 2000 | od -An -tx1 > example/chr/pl0000/pl0000.efl
printf 'Hello from brindle\n' > example/message/readme.gmd
"$brindle" -c -pc -re6 example > /dev/null
mv example example.source
echo "== Extracting example.arc"
"$brindle" -x -re6 -txt example.arc
echo "== Files written"
find example -type f | sort
echo "== File order"
cat example.arc.txt
