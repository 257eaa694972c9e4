#!/bin/sh
# Installs what is missing, builds both architectures and runs the test suite
# under Wine in a throwaway prefix (made and removed by ctest).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure "$@"
