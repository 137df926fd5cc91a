#!/usr/bin/env bash
# The library as another project uses it: installed to a temporary prefix and found there by
# find_package(brindle) from the separate project in examples/, whose program lists an
# archive and converts its texture to DDS. Fails when any step does or no DDS comes out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/build.sh >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install build --prefix "$scratch/prefix" >/dev/null
cmake -S examples -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/build" -j"$(nproc)" >/dev/null

# The example's archive, as scripts/example.sh makes it.
mkdir "$scratch/work" "$scratch/work/out"
cd "$scratch/work"
"$root/build/tests/example_resources" example >/dev/null
"$root/build/app/brindle" -c -pc -re6 example >/dev/null
"$scratch/build/list_and_convert" example.arc out

dds=(out/*.dds)
if [[ ! -f ${dds[0]} || $(head -c 4 "${dds[0]}") != "DDS " ]]; then
  echo "The installed library's example wrote no DDS file." >&2
  exit 1
fi
