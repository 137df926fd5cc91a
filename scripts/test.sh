#!/usr/bin/env bash
# Installs what the tests need (build tools, sanitizer runtimes and the black-box oracles),
# builds, and runs every check; any warning in our code fails the build.
#
#   scripts/test.sh         # everything CI checks, each check in turn, then what failed
#   scripts/test.sh quick   # the native build and its tests only, for the inner loop
#
# Everything is: the source format, the native tests, the example, the installed library
# with its example program, the Python module's tests, the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests that use workers under ThreadSanitizer, every fuzz
# target for 20 seconds from its seeds, and the Windows build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
export BRINDLE_WERROR=ON

tier=${1:-all}
if [[ $tier != all && $tier != quick ]]; then
  echo "usage: $0 [quick]" >&2
  exit 2
fi

# Run as a condition, where errexit does not hold: each step returns on failure itself.
native_tests() {
  scripts/install-deps.sh cabextract imagemagick python3-pil || return
  scripts/build.sh || return
  local status=0
  (cd build && ctest --output-on-failure -j"$(nproc)") || status=$?
  # Say why any test was skipped: an oracle that was installed but did not run shows here.
  grep -h -A1 ": Skipped$" build/Testing/Temporary/LastTest.log || true
  return "$status"
}

if [[ $tier == quick ]]; then
  native_tests
  exit
fi

failed=()
check() {
  local name=$1
  shift
  echo "==== $name"
  local start=$SECONDS
  if "$@"; then
    echo "==== $name: passed in $((SECONDS - start)) s"
  else
    echo "==== $name: FAILED after $((SECONDS - start)) s"
    failed+=("$name")
  fi
}

check "format" scripts/check-format.sh
check "native tests" native_tests
# The example: an archive taken apart, a message edited, the archive packed again.
check "example" scripts/example.sh
# The library installed and used from a project of its own through find_package(brindle).
check "installed library" scripts/install-example.sh
# The Python module: its tests, the README's script and the module installed into a venv.
check "python module" scripts/python-test.sh
check "address and undefined-behaviour sanitizers" scripts/asan.sh
check "thread sanitizer" scripts/tsan.sh
check "fuzzing" scripts/fuzz.sh 20
# The same tests on the Windows build, under Wine.
check "windows" scripts/windows-test.sh

if [[ ${#failed[@]} -gt 0 ]]; then
  printf 'Failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "Every check passed."
