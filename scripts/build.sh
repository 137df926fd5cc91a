#!/usr/bin/env bash
# Installs the build tools and builds brindle, its tests and benchmarks into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++ cmake make zlib1g-dev libdeflate-dev libgtest-dev libbenchmark-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
