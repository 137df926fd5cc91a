#!/usr/bin/env bash
# Builds the Windows programs and runs every test, the example check and the check of
# names beyond ASCII, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/windows-build.sh
source scripts/wine-env.sh
# Now and then, on a loaded machine, Wine fails to start a program or its command
# interpreter, and the test fails with nothing of ours run; such a test is run again, up
# to twice. The native tests (scripts/test.sh) get no second tries.
(cd build-windows && ctest --output-on-failure --repeat until-pass:3 -j"$(nproc)")
scripts/windows-example-check.sh
scripts/windows-names-check.sh
