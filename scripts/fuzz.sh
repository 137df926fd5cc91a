#!/usr/bin/env bash
# Builds every fuzz/*_fuzz.cpp target with clang in build-fuzz, the targets and every library
# they reach instrumented for coverage and built under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each one (or the ones named) for the given number of
# seconds, as many at once as there are cores.
#
#   scripts/fuzz.sh SECONDS [TARGET...] [-- LIBFUZZER_OPTION...]
#   scripts/fuzz.sh 20                  # what the test command runs
#   scripts/fuzz.sh 600 archive_fuzz
#   scripts/fuzz.sh 600 archive_fuzz -- -jobs=4 -workers=4
#
# Each target starts from its seeds in fuzz/corpus/<target> (kept in the repository, never
# written) and from build-fuzz/corpus/<target>, which takes what it finds and grows across
# runs. Crash, timeout and leak reproducers are written to build-fuzz/findings/<target>; a
# run's log is build-fuzz/<target>.log. The exit status is nonzero when a target found
# something.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[1-9][0-9]*$ ]]; then  # 0 would be no limit at all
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
"$root/scripts/install-deps.sh" clang libclang-rt-14-dev cmake make zlib1g-dev libdeflate-dev libpng-dev libxxhash-dev
build=$root/build-fuzz
# Debug adds only -g, so the sanitizers run at the -O1 given here.
cmake -S "$root" -B "$build" -DBRINDLE_FUZZ=ON -DBRINDLE_SANITIZE=address,undefined \
  -DBRINDLE_TESTS=OFF -DBRINDLE_BENCH=OFF ${BRINDLE_WERROR:+-DBRINDLE_WERROR=$BRINDLE_WERROR} \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-O1" >/dev/null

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

# Runs one target and leaves its report in build-fuzz/<target>.report.
fuzz_one() {
  local target=$1 corpus=$build/corpus/$1 findings=$build/findings/$1 seeds=$root/fuzz/corpus/$1
  local report=$build/$target.report log=$build/$target.log
  mkdir -p "$corpus" "$findings"
  local folders=("$corpus")
  [[ -d $seeds ]] && folders+=("$seeds")
  # By its full path: with -jobs, libFuzzer starts it again from the folder the target moved to.
  if (cd "$build" && "$build/fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 \
        -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" "${folders[@]}") >"$log" 2>&1; then
    echo "== $target: ${seconds}s, no findings" >"$report"
  else
    {
      echo "== $target: FOUND something; see $log and $findings"
      grep -E -m 3 '^==[0-9]+==ERROR|runtime error:|^SUMMARY|deadly signal|Test unit written' "$log" || true
    } >"$report"
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" | sed 's/^/   /' >>"$report" || true
}

running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running=$((running + 1))
  if [[ $running -ge $(nproc) ]]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for target in "${targets[@]}"; do
  cat "$build/$target.report"
  grep -q "FOUND" "$build/$target.report" && status=1
done
exit $status
