#!/usr/bin/env bash
# Installs what the tests need (build tools and the black-box oracles), builds, and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cabextract imagemagick python3-pil
scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
# The same tests on the Windows build, under Wine.
scripts/windows-test.sh
