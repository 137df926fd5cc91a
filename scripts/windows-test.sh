#!/usr/bin/env bash
# Builds the Windows programs and runs every test, and the example check, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/windows-build.sh
source scripts/wine-env.sh
(cd build-windows && ctest --output-on-failure -j"$(nproc)")
scripts/windows-example-check.sh
