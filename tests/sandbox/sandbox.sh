#!/bin/sh
# The throwaway Wine sandbox the tests run in.
#   sandbox.sh start DIR   make a fresh prefix in DIR/prefix, start Xvfb and a
#                          persistent wineserver, mark the prefix as a sandbox
#   sandbox.sh stop DIR    stop everything started for DIR and delete the prefix
# DIR/env holds the variables that tests/sandbox/wine-exec.sh runs programs with.
set -eu
cmd=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
prefix=$dir/prefix

stop() {
    if [ -f "$dir/env" ]; then
        . "$dir/env"
        export WINEPREFIX
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
    if [ -f "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
        rm -f "$dir/xvfb.pid"
    fi
    # Wine's last processes may still be writing as they exit.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        rm -rf "$prefix" 2>/dev/null && break
        sleep 1
    done
    rm -rf "$prefix" "$dir/env"
}

case $cmd in
start)
    stop
    mkdir -p "$prefix"
    display=
    if [ -z "${QVUD_USE_DISPLAY:-}" ]; then
        n=90
        while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
        Xvfb :$n -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        echo $! > "$dir/xvfb.pid"
        display=:$n
        for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    else
        display=$QVUD_USE_DISPLAY
    fi
    cat > "$dir/env" <<ENV
WINEPREFIX='$prefix'
DISPLAY='$display'
WINEDEBUG=-all
WINEDLLOVERRIDES='mscoree,mshtml='
ENV
    . "$dir/env"
    export WINEPREFIX DISPLAY WINEDEBUG WINEDLLOVERRIDES
    # Wine's server and services outlive this script: none of them may keep
    # the caller's output open, or ctest waits for them forever.
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
    # The mark that tests which change the machine look for before they run,
    # in both registry views: a 32-bit program of a 64-bit prefix reads
    # HKLM\Software through Wow6432Node, and `wine reg` itself is the 32-bit
    # one once wine32 is installed. A pure 32-bit prefix has one view only.
    for view in 64 32; do
        wine reg add 'HKLM\Software\QVuDUnInstallerTests' /v ThrowawaySandbox /t REG_SZ /d "$prefix" /reg:$view /f </dev/null >/dev/null 2>&1 || true
    done
    # Prefer a net.exe placed in system32 over Wine's built-in one, so that a
    # test's stand-in is the net that the command interpreter runs.
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v net.exe /t REG_SZ /d native,builtin /f </dev/null >/dev/null 2>&1
    # On Windows the print spooler runs; Wine starts its service on demand only.
    wine sc start spooler </dev/null >/dev/null 2>&1 || true
    # A second drive letter of the sandbox's own, for Windows directories off C:.
    mkdir -p "$dir/drive-d"
    ln -sfn "$dir/drive-d" "$prefix/dosdevices/d:"
    echo "sandbox ready: WINEPREFIX=$prefix DISPLAY=$display"
    ;;
stop)
    stop
    echo "sandbox stopped"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
