#!/usr/bin/env bash
# Builds brindle and its tests with ThreadSanitizer into build-tsan/ and runs the tests that
# pack and extract with several workers; any report of a data race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++ cmake make zlib1g-dev libdeflate-dev libgtest-dev
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_SANITIZE=thread -DBRINDLE_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$(nproc)" --target archive_test app_test
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
filter="${1:-*}"
build-tsan/tests/archive_test --gtest_filter="$filter"
build-tsan/tests/app_test
