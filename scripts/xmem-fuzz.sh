#!/bin/sh
# Runs the XMem decoder fuzz target under AddressSanitizer and UndefinedBehaviorSanitizer.
# usage: scripts/xmem-fuzz.sh SECONDS [WORK_FOLDER]
# Builds the target straight from the decoder sources with clang, seeds it with the
# shared LZX test streams, and leaves the corpus and log in WORK_FOLDER.
set -e
seconds=${1:?seconds}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-${TMPDIR:-/tmp}/xmem-fuzz}
mkdir -p "$work/corpus" "$work/seeds"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$root/fuzz/xmem_fuzz.cpp" "$root/xmem/huffman_decoder.cpp" "$root/xmem/lzx_decoder.cpp" \
  "$root/xmem/xmem_decompress.cpp" "$root/xmem/xmem_context.cpp" "$root/common/portability.cpp" \
  -o "$work/xmem_fuzz"
# The first input byte picks the window (odd: 131072) and the destination size.
for stream in "$root"/../shared/testdata/lzx/*.xmem; do
  [ -f "$stream" ] || continue
  { printf '\376'; cat "$stream"; } > "$work/seeds/$(basename "$stream")"
done
"$work/xmem_fuzz" -max_total_time="$seconds" -max_len=70000 -timeout=10 -print_final_stats=1 \
  "$work/corpus" "$work/seeds" 2>&1 | tee "$work/fuzz.log" | tail -8
