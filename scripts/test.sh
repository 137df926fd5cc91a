#!/usr/bin/env bash
# Installs what the tests need (build tools and the black-box oracles), builds, and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cabextract imagemagick python3-pil
scripts/build.sh
status=0
(cd build && ctest --output-on-failure -j"$(nproc)") || status=$?
# Say why any test was skipped: an oracle that was installed but did not run shows here.
grep -h -A1 ": Skipped$" build/Testing/Temporary/LastTest.log || true
[ "$status" -eq 0 ] || exit "$status"
# The example: an archive taken apart, a message edited, the archive packed again.
scripts/example.sh
# The same tests on the Windows build, under Wine.
scripts/windows-test.sh
