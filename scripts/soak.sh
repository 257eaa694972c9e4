#!/bin/sh
# The soak: in one throwaway sandbox, the sample family installation is put in
# place and removed with the real QVuDUnInstaller.exe, driven as a user would,
# ROUNDS times in a row (default 50) with a fresh tool each time; then one
# tool removes ROUNDS + 1 family printers one press at a time. Each run must
# leave the machine clean of the family with nothing else touched, and the
# tool's handle count and working set must not grow; the figures are printed.
#   ./scripts/soak.sh [ROUNDS]
# QVUD_BUILD_DIR picks the build folder (default build).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${QVUD_BUILD_DIR:-build}
"$root/scripts/setup-debian.sh"
cd "$root"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target soak_tests >/dev/null

sandbox=$build/soak-sandbox
tests/sandbox/sandbox.sh start "$sandbox"
trap 'tests/sandbox/sandbox.sh stop "$sandbox" >/dev/null' EXIT
QVUD_SOAK_ROUNDS=${1:-50} QVUD_BUILD_DIR=$build tests/sandbox/wine-exec.sh "$sandbox" "$build/bin/soak_tests.exe" --gtest_color=no
