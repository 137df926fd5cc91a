#!/usr/bin/env bash
# A first ten minutes with brindle: takes an archive apart, edits a message, packs it
# again and shows the edit in the new archive. Leaves the new archive, its extraction and
# its file order in build/example; fails when the edited message does not arrive.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
brindle="$PWD/build/app/brindle"
work=build/example
rm -rf "$work" && mkdir -p "$work"
cd "$work"

# The archive a game would ship: a message file, a texture and a parameter file, made by
# brindle's own writers, packed the way a Resident Evil 6 PC archive is.
"$OLDPWD/build/tests/example_resources" example > /dev/null
"$brindle" -c -pc -re6 example > /dev/null
mv example example.source
options=(-re6 -gmd -tex -xfs -txt)

echo "== 1. Take example.arc apart, converting what a modder edits:"
echo "\$ brindle -x ${options[*]} example.arc"
"$brindle" -x "${options[@]}" example.arc
echo
echo "== 2. Beside each engine file is its editable form (text, DDS image, XML):"
find example -type f | sort
echo
echo "== 3. The messages, as text (example/message/greetings.txt):"
cat example/message/greetings.txt
echo
echo
echo "== 4. Change one message in the text:"
sed -i 's/The gate opens at dawn\./The gate opens at midnight./' example/message/greetings.txt
grep TEXT0001 example/message/greetings.txt
echo
echo "== 5. Pack the folder back; the GMD, TEX and XFS files are rebuilt from their edited forms:"
echo "\$ brindle -c -pc ${options[*]} example"
"$brindle" -c -pc "${options[@]}" example
echo
echo "== 6. Take the new example.arc apart again; the changed message is in it:"
mv example example.edited
"$brindle" -x "${options[@]}" example.arc > /dev/null
grep TEXT0001 example/message/greetings.txt
if ! grep -q "^TEXT0001=The gate opens at midnight\.\$" <(tr -d '\r' < example/message/greetings.txt); then
  echo "The edited message did not arrive in the new archive." >&2
  exit 1
fi
