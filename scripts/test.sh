#!/bin/sh
# Installs what is missing, builds both architectures and runs the test suite
# under Wine in a throwaway prefix (made and removed by ctest), then fuzzes
# the text routines briefly.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh"
cd "$root/build"
# A test program that fails is run once more before the run counts as
# failed: under heavy load Wine's command interpreter has been seen, rarely,
# to fail to start the stand-in net.exe.
ctest --output-on-failure --repeat until-pass:2 "$@"
# A short run of every fuzzer of the text routines, natively under the
# sanitizers; ./scripts/fuzz.sh with more seconds runs them longer.
"$root/scripts/fuzz.sh" 10
