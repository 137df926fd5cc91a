#!/usr/bin/env bash
# Installs the mingw-w64 cross compiler, zlib for it and Wine, fetches the sources of the
# libdeflate, libpng and xxHash the native build uses (kept in build-windows/libdeflate,
# build-windows/libpng and build-windows/xxhash), and builds brindle.exe, both libraries and
# the test programs for Windows into build-windows/ (static: they need no DLLs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake make libgtest-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine
scripts/fetch-debian-source.sh libdeflate-dev build-windows/libdeflate
scripts/fetch-debian-source.sh libpng-dev build-windows/libpng
scripts/fetch-debian-source.sh libxxhash-dev build-windows/xxhash
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DBRINDLE_LIBDEFLATE_SOURCE="$PWD/build-windows/libdeflate/source" \
  -DBRINDLE_LIBPNG_SOURCE="$PWD/build-windows/libpng/source" \
  -DBRINDLE_XXHASH_SOURCE="$PWD/build-windows/xxhash/source" \
  -DCMAKE_BUILD_TYPE=Release -DBRINDLE_BENCH=OFF -DBRINDLE_FUZZ=OFF ${BRINDLE_WERROR:+-DBRINDLE_WERROR=$BRINDLE_WERROR} >/dev/null
cmake --build build-windows -j"$(nproc)"
