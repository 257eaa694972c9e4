#!/bin/sh
# Runs a Windows program inside the test sandbox of DIR, of the kind that
# QVUD_WINEARCH names (win64 when unset; see sandbox.sh).
#   wine-exec.sh DIR PROGRAM [ARGS...]
set -eu
dir=$1/${QVUD_WINEARCH:-win64}
shift
if [ ! -f "$dir/env" ]; then
    echo "wine-exec: no ${QVUD_WINEARCH:-win64} sandbox in $dir; start one with QVUD_WINEARCH=${QVUD_WINEARCH:-win64} tests/sandbox/sandbox.sh start ${dir%/*} (ctest does this itself)" >&2
    exit 2
fi
. "$dir/env"
export WINEPREFIX WINEARCH DISPLAY WINEDEBUG WINEDLLOVERRIDES
[ -z "${WINELOADER:-}" ] || export WINELOADER
exec "${QVUD_WINE:-wine}" "$@"
