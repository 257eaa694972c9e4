#!/bin/sh
# Builds the x86_64 program with its tests and benchmarks into build/, and
# the i686 program (the one to ship) with its tests into build-i686/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release -DQVUD_BUILD_TESTS=ON -DQVUD_BUILD_BENCH=OFF >/dev/null
cmake --build build-i686 -j"$(nproc)"
