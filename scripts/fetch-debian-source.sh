#!/usr/bin/env bash
# Fetches the source that the installed Debian package PACKAGE (a -dev package such as
# libdeflate-dev) was built from into FOLDER (FOLDER/source), so that a cross build
# compiles the very version the native build links. The source comes from the archive and
# suite the machine installs PACKAGE from, through a private apt configuration with a
# deb-src entry for them (apt checks the archive's signature, with the key the machine's
# own entry names). Nothing else is fetched, and a source already fetched for the same
# version is kept.
#
#   scripts/fetch-debian-source.sh PACKAGE FOLDER
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 PACKAGE FOLDER" >&2; exit 2; }
binary=$1
cd "$(dirname "$0")/.."
scripts/install-deps.sh "$binary" dpkg-dev
mkdir -p "$2"
folder=$(cd "$2" && pwd)

# "http://deb.debian.org/debian bookworm/main amd64 Packages": where the installed version comes from.
installed_origin() {
  apt-cache madison "$binary" | awk -F' [|] ' -v v="$(dpkg-query -W -f='${Version}' "$binary")" \
    '{ gsub(/ /, "", $2) } $2 == v && $3 ~ / Packages$/ { print $3; exit }'
}
origin=$(installed_origin)
if [ -z "$origin" ]; then
  # An installed version that the archives have since replaced (a security update) has no
  # source to fetch: the native build moves to the version they offer.
  echo "Updating $binary to the version the archives offer, whose source can be fetched." >&2
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends --only-upgrade "$binary" >/dev/null
  origin=$(installed_origin)
fi
[ -n "$origin" ] || { echo "No archive of this machine offers the installed $binary." >&2; exit 1; }

package=$(dpkg-query -W -f='${source:Package}' "$binary")
version=$(dpkg-query -W -f='${source:Version}' "$binary")
if [ -f "$folder/source/.version" ] && [ "$(cat "$folder/source/.version")" = "$version" ]; then
  exit 0
fi
read -r uri suite_and_component _ <<< "$origin"
suite=${suite_and_component%/*}
component=${suite_and_component##*/}

# The Signed-By of the machine's own deb entry for that archive and suite, in the one-line
# (signed-by=) or the deb822 (Signed-By:, possibly a key block on continuation lines) form.
entries=()
for entry in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  if [ -f "$entry" ]; then entries+=("$entry"); fi
done
signed_by=""
[ ${#entries[@]} -eq 0 ] || signed_by=$(awk -v uri="$uri" -v suite="$suite" '
    function bare(u) { sub(/\/+$/, "", u); return u }
    function holds(list, wanted,   n, items, i) {
      n = split(list, items, /[ \t]+/)
      for (i = 1; i <= n; i++) if (bare(items[i]) == bare(wanted)) return 1
      return 0
    }
    function found(line) { print line; done = 1; exit }
    function finish() {
      if (done) return
      if (holds(types, "deb") && holds(uris, uri) && holds(suites, suite) && key != "") found(key)
      types = uris = suites = key = ""; inKey = 0
    }
    FNR == 1 { finish() }
    FILENAME ~ /\.list$/ {
      if ($1 != "deb") next
      options = ""; field = 2
      if ($2 ~ /^\[/) { while (field <= NF && $field !~ /\]$/) options = options " " $(field++); options = options " " $(field++) }
      if (bare($field) == bare(uri) && $(field + 1) == suite && match(options, /signed-by=[^] ]+/)) {
        found("Signed-By: " substr(options, RSTART + 10, RLENGTH - 10))
      }
      next
    }
    /^[ \t]*$/ { finish(); next }
    /^#/ { next }
    /^[ \t]/ { if (inKey) key = key "\n" $0; next }
    {
      inKey = 0
      name = tolower($1); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      if (name == "types:") types = value
      else if (name == "uris:") uris = value
      else if (name == "suites:") suites = value
      else if (name == "signed-by:") { key = "Signed-By: " value; inKey = 1 }
    }
    END { finish() }' "${entries[@]}")

apt_dir="$folder/apt"
rm -rf "$apt_dir" "$folder/fetch"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$folder/fetch"
{
  echo "Types: deb-src"
  echo "URIs: $uri"
  echo "Suites: $suite"
  echo "Components: $component"
  if [ -n "$signed_by" ]; then echo "$signed_by"; fi
} > "$apt_dir/sources.list.d/$package.sources"
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
log="$folder/fetch.log"
if ! { apt-get "${apt_options[@]}" update && (cd "$folder/fetch" && apt-get "${apt_options[@]}" source "$package=$version"); } \
    > "$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

# apt-get source unpacks into <package>-<upstream version>; the finished tree replaces any older one.
unpacked=$(find "$folder/fetch" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
[ -n "$unpacked" ] || { cat "$log" >&2; exit 1; }
echo "$version" > "$unpacked/.version"
rm -rf "$folder/source"
mv "$unpacked" "$folder/source"
rm -rf "$folder/fetch"
