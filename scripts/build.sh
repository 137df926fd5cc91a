#!/usr/bin/env bash
# Installs the build tools and builds brindle, its tests and benchmarks into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++ cmake make zlib1g-dev libdeflate-dev libpng-dev libxxhash-dev libgtest-dev libbenchmark-dev
# BRINDLE_WERROR=ON in the environment (as the test command sets it) fails the build on any warning.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release ${BRINDLE_WERROR:+-DBRINDLE_WERROR=$BRINDLE_WERROR} >/dev/null
cmake --build build -j"$(nproc)"
