#!/bin/sh
# Builds the fuzzers of the text routines natively with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for the given
# number of seconds (default 60). Fails when any fuzzer finds a crash, a
# sanitizer report or a broken property; the input that did it is left in
# build-fuzz/findings/<fuzzer>/.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

"$root/scripts/setup-debian.sh" clang libclang-rt-14-dev

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j2

failed=
for fuzzer in TokenTestFuzzer PathDelimiterFuzzer PrinterPartFuzzer AppendWideFuzzer \
              WideLengthFuzzer PathContainmentFuzzer; do
    corpus="$build/corpus/$fuzzer"
    findings="$build/findings/$fuzzer"
    mkdir -p "$corpus" "$findings"
    # Inputs that once broke a property run first, every time.
    seeds=
    [ -d "$root/fuzz/seeds/$fuzzer" ] && seeds="$root/fuzz/seeds/$fuzzer"
    log="$findings/run.log"
    echo "fuzzing $fuzzer for ${seconds}s"
    # shellcheck disable=SC2086 # $seeds is one path or nothing
    if "$build/bin/$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$findings/" "$corpus" $seeds >"$log" 2>&1; then
        grep -E '^Done|stat::number_of_executed_units' "$log" | sed "s/^/  /"
    else
        echo "  FAILED: see $log"
        grep -E 'property failed|ERROR:|runtime error|SUMMARY' "$log" | sed "s/^/  /" | head -10
        failed="$failed $fuzzer"
    fi
done

if [ -n "$failed" ]; then
    echo "fuzzers that failed:$failed"
    exit 1
fi
echo "all fuzzers passed"
