#!/bin/sh
# Runs clang-tidy (checks in .clang-tidy) and cppcheck (suppressions, each
# with its reason, in scripts/cppcheck-suppressions.txt) over the product
# code, as the mingw-w64 x86_64 build sees it. Fails on any finding that is
# not suppressed with a reason.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/setup-debian.sh" clang clang-tidy cppcheck

# The C++ library headers of the cross compiler, as it searches them itself;
# clang brings its own compiler headers, so gcc's are left out.
cxx_includes=$(x86_64-w64-mingw32-g++-posix -E -x c++ - -v </dev/null 2>&1 |
    sed -n '/#include <...> search starts here/,/End of search list/p' |
    grep '/include/c++' | sed 's/^ *//')
[ -n "$cxx_includes" ] || { echo "no C++ headers of x86_64-w64-mingw32-g++-posix found" >&2; exit 1; }

# The same defines as the build (CMakeLists.txt).
defines="-DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 -DWINVER=0x0601"

set -- --target=x86_64-w64-mingw32 -std=c++17 -nostdinc++ -I"$root"
for dir in $cxx_includes; do set -- "$@" -isystem "$dir"; done
set -- "$@" -isystem /usr/x86_64-w64-mingw32/include
# shellcheck disable=SC2086 # one word per define
set -- "$@" $defines

sources=$(find app vcl sysops removal -name '*.cpp' | sort)

status=0
echo "clang-tidy: $(echo "$sources" | wc -l) files"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# shellcheck disable=SC2086 # one word per file; the names hold no blanks
if ! clang-tidy --quiet --warnings-as-errors='*' $sources -- "$@" >"$log" 2>&1; then
    status=1
fi
# The counts of warnings in system headers, which are not shown anyway.
grep -v 'warnings\{0,1\} generated\.$' "$log" || true
[ "$status" -eq 0 ] || echo "clang-tidy: findings above"

echo "cppcheck"
# shellcheck disable=SC2086
if ! cppcheck --quiet --error-exitcode=1 --inline-suppr \
        --enable=warning,style,performance,portability --library=windows \
        --std=c++17 --language=c++ -D_WIN32 -D_WIN64 -D__MINGW32__ $defines -I"$root" \
        --suppressions-list="$root/scripts/cppcheck-suppressions.txt" \
        --template='{file}:{line}: {severity}: {message} [{id}]' \
        app vcl sysops removal; then
    echo "cppcheck: findings above"
    status=1
fi

[ "$status" -eq 0 ] && echo "static analysis: clean"
exit "$status"
