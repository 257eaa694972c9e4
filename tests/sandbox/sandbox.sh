#!/bin/sh
# The throwaway Wine sandbox the tests run in.
#   sandbox.sh start DIR   make a fresh prefix in DIR/KIND/prefix, start Xvfb and
#                          a persistent wineserver, mark the prefix as a sandbox
#   sandbox.sh stop DIR    stop everything started for DIR/KIND, delete the prefix
# KIND is QVUD_WINEARCH, the kind of Windows the prefix is: win64 (the
# default: a 64-bit Windows, with its 32-bit side when wine32 is installed) or
# win32 (a 32-bit Windows). Each kind has a folder of its own, so the suites
# of one build in the two kinds never share a prefix.
# DIR/KIND/env holds the variables that tests/sandbox/wine-exec.sh runs
# programs with (it takes the same DIR and QVUD_WINEARCH).
set -eu
cmd=$1
arch=${QVUD_WINEARCH:-win64}
case $arch in
win64|win32) ;;
*) echo "sandbox: QVUD_WINEARCH must be win64 or win32, not '$arch'" >&2; exit 2 ;;
esac
dir=$(mkdir -p "$2/$arch" && cd "$2/$arch" && pwd)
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

# The Wine loader the sandbox runs programs with. Debian's `wine` starts
# the 32-bit loader whenever wine32 is installed, and hands 64-bit programs
# on to wine64; where 32-bit programs cannot run (no i386 interpreter, or
# QVUD_NO_I386 set) a 64-bit prefix uses wine64 itself.
wine32_runs() {
    [ -z "${QVUD_NO_I386:-}" ] && [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

case $cmd in
start)
    stop
    loader=wine
    loader_env=
    if ! wine32_runs; then
        if [ "$arch" = win32 ]; then
            echo "sandbox: a 32-bit Windows prefix needs Wine to run 32-bit programs, and it cannot here" \
                 "($(dirname "$0")/../../scripts/setup-i386.sh --check tells why)" >&2
            exit 3
        fi
        if [ -x /usr/lib/wine/wine64 ]; then
            loader=/usr/lib/wine/wine64
            loader_env="WINELOADER='$loader'"
        fi
    fi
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
WINEARCH='$arch'
DISPLAY='$display'
WINEDEBUG=-all
WINEDLLOVERRIDES='mscoree,mshtml='
QVUD_WINE='$loader'
$loader_env
ENV
    . "$dir/env"
    export WINEPREFIX WINEARCH DISPLAY WINEDEBUG WINEDLLOVERRIDES
    [ -z "$loader_env" ] || export WINELOADER
    wine_() { "$QVUD_WINE" "$@"; }
    # Wine's server and services outlive this script: none of them may keep
    # the caller's output open, or ctest waits for them forever.
    wine_ wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
    # The mark that tests which change the machine look for before they run,
    # in both registry views: a 32-bit program of a 64-bit prefix reads
    # HKLM\Software through Wow6432Node, and `wine reg` itself is the 32-bit
    # one once wine32 is installed. A pure 32-bit prefix has one view only.
    for view in 64 32; do
        wine_ reg add 'HKLM\Software\QVuDUnInstallerTests' /v ThrowawaySandbox /t REG_SZ /d "$prefix" /reg:$view /f </dev/null >/dev/null 2>&1 || true
    done
    # Prefer a net.exe placed in system32 over Wine's built-in one, so that a
    # test's stand-in is the net that the command interpreter runs.
    wine_ reg add 'HKCU\Software\Wine\DllOverrides' /v net.exe /t REG_SZ /d native,builtin /f </dev/null >/dev/null 2>&1
    # On Windows the print spooler runs; Wine starts its service on demand only.
    wine_ sc start spooler </dev/null >/dev/null 2>&1 || true
    # A second drive letter of the sandbox's own, for Windows directories off C:.
    mkdir -p "$dir/drive-d"
    ln -sfn "$dir/drive-d" "$prefix/dosdevices/d:"
    echo "sandbox ready: WINEPREFIX=$prefix WINEARCH=$arch DISPLAY=$display loader=$loader"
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
