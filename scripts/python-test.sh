#!/usr/bin/env bash
# The Python module: built with the command line it is compared with into build-python/,
# then its tests (which also run the README's script and use the module installed into a
# fresh virtual environment). Fails on a failed test, and when no test ran at all.
#
#   scripts/python-test.sh            # every test
#   scripts/python-test.sh -k Writer  # pytest's options
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++ cmake make zlib1g-dev libdeflate-dev libpng-dev libxxhash-dev libgtest-dev \
  pybind11-dev python3-dev python3-pytest python3-venv python3-pil
# Debian's interpreter, whose headers, pybind11 and pytest these are: not another python3
# that may come first on the PATH.
python=/usr/bin/python3
cmake -S . -B build-python -DCMAKE_BUILD_TYPE=Release -DBRINDLE_PYTHON=ON -DBRINDLE_BENCH=OFF \
  -DPython3_EXECUTABLE="$python" ${BRINDLE_WERROR:+-DBRINDLE_WERROR=$BRINDLE_WERROR} >/dev/null
cmake --build build-python -j"$(nproc)" --target brindle brindle_python example_resources
export BRINDLE_BUILD=$PWD/build-python
export PYTHONPATH=$BRINDLE_BUILD/python
# pytest's status 5 (no test collected) is a failure like any other nonzero status.
"$python" -m pytest -p no:cacheprovider -q python/tests "$@"
