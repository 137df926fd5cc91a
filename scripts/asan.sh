#!/usr/bin/env bash
# Builds brindle and its tests with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs every native test (ctest arguments,
# such as -R archive, may be given). Any report stops its program and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-14-dev cmake make zlib1g-dev libdeflate-dev libpng-dev libxxhash-dev libgtest-dev \
  cabextract imagemagick python3-pil
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-O1" \
  -DBRINDLE_SANITIZE=address,undefined -DBRINDLE_BENCH=OFF ${BRINDLE_WERROR:+-DBRINDLE_WERROR=$BRINDLE_WERROR} >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
ctest --output-on-failure -j"$(nproc)" "$@"
