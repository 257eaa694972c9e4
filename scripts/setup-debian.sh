#!/bin/sh
# Installs what building and testing need on a Debian machine (run as root),
# and any further packages named on the command line. wine32 comes from
# scripts/setup-i386.sh, and only once 32-bit programs run (QVUD_NO_I386=1
# skips that step).
set -eu
need=
for pkg in cmake make mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest \
           wine wine64 xvfb imagemagick xdotool python3 "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
if [ -n "$need" ]; then
    echo "installing:$need"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null
fi
# What the i686 program needs to run here (qemu-user, binfmt_misc, wine32);
# a machine that cannot run 32-bit programs still runs the x86_64 suite.
if [ -z "${QVUD_NO_I386:-}" ]; then
    "$(dirname "$0")/setup-i386.sh" || echo "setup-debian: 32-bit programs cannot run here: the i686 suites will be skipped"
fi
