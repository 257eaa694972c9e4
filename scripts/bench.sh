#!/bin/sh
# Benchmarks in a throwaway Wine prefix: for each case the tool's way and the
# plain ways, measured in the same run (several repetitions; minimum and
# median), and their ratios.
#   folder tree  DeleteFolderTree against "CMD.exe /C rd /s /q", SHFileOperationA
#                and the host's rm -rf, on identical generated trees
#   discovery    FormCreate on 300 printers against a bare spooler loop
#   start-up     window visible and peak working set against a minimal window
#   size         QVuDUnInstaller.exe (x86_64 and i686) and the DLLs it imports
#   remove-all   QVuDRemove.exe remove --all on 50 family printers against 50
#                single removals, with the spooler commands counted
#   ./scripts/bench.sh [TREE_REPS] [CASE ...]   the cases named (default: all of
#                them); QVUD_BUILD_DIR picks the build folder (build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${QVUD_BUILD_DIR:-build}
build32=$build-i686
tree_reps=3
case "${1:-}" in [0-9]*) tree_reps=$1; shift ;; esac
cases=${*:-tree discovery startup size remove-all}
want() { case " $cases " in *" $1 "*) return 0 ;; esac; return 1; }
for c in $cases; do
    case $c in tree|discovery|startup|size|remove-all) ;; *) echo "unknown case: $c" >&2; exit 1 ;; esac
done
targets=QVuDUnInstaller
want tree && targets="$targets bench_tree"
want discovery && targets="$targets bench_discovery"
want startup && targets="$targets bench_startup"
want remove-all && targets="$targets bench_remove_all"
"$root/scripts/setup-debian.sh"
cd "$root"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets >/dev/null
if want size; then
    cmake -S . -B "$build32" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release -DQVUD_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build32" -j"$(nproc)" --target QVuDUnInstaller >/dev/null
fi

sandbox=$build/bench-sandbox
log=$build/bench.log
tests/sandbox/sandbox.sh start "$sandbox"
trap 'tests/sandbox/sandbox.sh stop "$sandbox" >/dev/null' EXIT
run() { tests/sandbox/wine-exec.sh "$sandbox" "$@"; }
: > "$log"
{
    echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(wine --version 2>/dev/null), load $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "cases: $cases"

    if want tree; then
        # The same tree, made by the same program, for every way; the host's
        # rm -rf works on the prefix's drive_c folder directly.
        run "$build/bin/bench_tree.exe" run 'C:\qvud-bench-tree' "$tree_reps"
        host_tree=$sandbox/${QVUD_WINEARCH:-win64}/prefix/drive_c/qvud-bench-tree
        samples=
        for _ in $(seq "$tree_reps"); do
            run "$build/bin/bench_tree.exe" gen 'C:\qvud-bench-tree' >/dev/null
            sync
            t0=$(date +%s%N)
            rm -rf "$host_tree"
            t1=$(date +%s%N)
            samples="$samples $(echo "$t0 $t1" | awk '{printf "%.3f", ($2 - $1) / 1e6}')"
        done
        echo "$samples" | awk '{n = split($0, v, " "); for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
            med = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            printf "RESULT tree rm_rf_host reps=%d min=%.3f median=%.3f ms samples:%s\n", n, v[1], med, $0 }' samples="$samples"
    fi

    if want discovery; then run "$build/bin/bench_discovery.exe" 9; fi
    if want startup; then run "$build/bin/bench_startup.exe" 7; fi
    if want remove-all; then run "$build/bin/bench_remove_all.exe" 3; fi

    if want size; then
        for exe in "$build/bin/QVuDUnInstaller.exe" "$build32/bin/QVuDUnInstaller.exe"; do
            arch=$(x86_64-w64-mingw32-objdump -f "$exe" | sed -n "s/.*file format //p")
            [ -n "$arch" ] || arch=$(basename "$(dirname "$(dirname "$exe")")")
            echo "SIZE $arch $(stat -c %s "$exe") $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr '\n' ' ')"
        done
    fi
} 2>&1 | tee "$log"
python3 "$root/scripts/bench-table.py" "$log"
