#!/usr/bin/env bash
# Builds brindle and its tests with ThreadSanitizer into build-tsan/ and runs the tests that
# use workers: the ordered work itself, packing and extracting with several workers, and the
# library's reader read from two threads at once. Any report of a data race fails the run. A
# gtest filter may be given for the archive tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++ cmake make zlib1g-dev libdeflate-dev libpng-dev libxxhash-dev libgtest-dev
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_SANITIZE=thread -DBRINDLE_BENCH=OFF \
  ${BRINDLE_WERROR:+-DBRINDLE_WERROR=$BRINDLE_WERROR} >/dev/null
cmake --build build-tsan -j"$(nproc)" --target common_test app_console_test app_archive_test app_packing_test app_test \
  app_api_test
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
filter="${1:-*}"
build-tsan/tests/common_test
build-tsan/tests/app_archive_test --gtest_filter="$filter"
build-tsan/tests/app_packing_test --gtest_filter="$filter"
build-tsan/tests/app_test
build-tsan/tests/app_console_test
build-tsan/tests/app_api_test
