#!/bin/sh
# Installs what is missing, builds both architectures and runs the test suite
# under Wine three ways, each in a throwaway prefix of its own (made and
# removed by ctest):
#   x86_64  the x86_64 build in a 64-bit Windows prefix
#   win32   the i686 build (the one we ship) in a 32-bit Windows prefix
#   wow64   the i686 build in a 64-bit Windows prefix, on its 32-bit side
# then fuzzes the text routines briefly. Where Wine cannot run 32-bit
# programs, the two i686 runs are skipped with the reason and the x86_64 run
# alone decides. Arguments go to every ctest run (e.g. -R vcl).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh"

failed=
summary=
# suite NAME BUILD_DIR PREFIX_KIND [ctest arguments...]
suite() {
    name=$1 build=$2 kind=$3
    shift 3
    echo
    echo "== $name: $build in a $kind prefix =="
    start=$(date +%s)
    # A test program that fails is run once more before the run counts as
    # failed: under heavy load Wine's command interpreter has been seen, rarely,
    # to fail to start the stand-in net.exe.
    if (cd "$root/$build" && QVUD_WINEARCH=$kind ctest --output-on-failure --repeat until-pass:2 "$@"); then
        result=passed
    else
        result=FAILED
        failed="$failed $name"
    fi
    summary="$summary
  $name: $result in $(($(date +%s) - start)) s"
}

suite x86_64 build win64 "$@"
if why=$("$root/scripts/setup-i386.sh" --check); then
    suite win32 build-i686 win32 "$@"
    suite wow64 build-i686 win64 "$@"
else
    summary="$summary
  win32, wow64: skipped: $why"
fi
echo
echo "== test suites ==$summary"
if [ -n "$failed" ]; then
    echo "failed:$failed"
    exit 1
fi

# A short run of every fuzzer of the text routines, natively under the
# sanitizers; ./scripts/fuzz.sh with more seconds runs them longer.
"$root/scripts/fuzz.sh" 10
