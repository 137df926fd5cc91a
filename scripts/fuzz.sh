#!/usr/bin/env bash
# Builds every fuzz/*_fuzz.cpp target with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz, then runs each one (or the ones named)
# for the given number of seconds.
#
#   scripts/fuzz.sh SECONDS [TARGET...] [-- LIBFUZZER_OPTION...]
#   scripts/fuzz.sh 600 archive_fuzz
#   scripts/fuzz.sh 600 archive_fuzz -- -jobs=4 -workers=4
#
# Corpora live in build-fuzz/corpus/<target> and grow across runs; crash, timeout
# and leak reproducers are written to build-fuzz/findings/<target>. A run's log is
# build-fuzz/<target>.log. The exit status is nonzero when a target found something.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...] [-- LIBFUZZER_OPTION...]" >&2
  exit 2
fi
seconds=$1
shift

targets=()
while [[ $# -gt 0 && $1 != "--" ]]; do
  targets+=("${1%.cpp}")
  shift
done
[[ $# -gt 0 ]] && shift
extra=("$@")

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
# Debug adds only -g, so the sanitizers run at the -O1 given here.
cmake -S "$root" -B "$build" -DBRINDLE_FUZZ=ON -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined -g -O1" \
  >/dev/null

if [[ ${#targets[@]} -eq 0 ]]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do
    [[ -e $source ]] && targets+=("$(basename "$source" .cpp)")
  done
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in $root/fuzz" >&2
  exit 1
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  echo "== $target: ${seconds}s, corpus $corpus"
  if (cd "$build" && "./fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 \
        -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" "$corpus") >"$build/$target.log" 2>&1; then
    echo "   no findings"
  else
    echo "   FOUND something; see $build/$target.log and $findings" >&2
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ +DONE' "$build/$target.log" | sed 's/^/   /' || true
done
exit $status
