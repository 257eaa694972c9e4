#!/bin/sh
# Runs a Windows program inside the test sandbox of DIR (see sandbox.sh).
#   wine-exec.sh DIR PROGRAM [ARGS...]
set -eu
dir=$1
shift
if [ ! -f "$dir/env" ]; then
    echo "wine-exec: no sandbox in $dir; start one with tests/sandbox/sandbox.sh start $dir (ctest does this itself)" >&2
    exit 2
fi
. "$dir/env"
export WINEPREFIX DISPLAY WINEDEBUG WINEDLLOVERRIDES
exec wine "$@"
