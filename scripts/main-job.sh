#!/bin/sh
# The tool's main job, on a machine without Windows: a throwaway Wine prefix
# with a sample installation of the printer family (two family printers on one
# family driver, a printer of another maker, the family's files, folders,
# registry branches and setup information files), an inventory, what the
# console program's `list` and `plan --all` print there, the tool
# itself with "Driver UnInstall" pressed for each family printer, and the
# inventory again. Screenshots go to build/main-job/shots/.
# It runs the build we ship, the i686 program, in a 32-bit Windows prefix;
# where Wine cannot run 32-bit programs, the x86_64 build in a 64-bit one.
# The window appears on your display when there is one, under Xvfb otherwise.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh" >/dev/null
cd "$root"

if why=$(scripts/setup-i386.sh --check); then
    build=build-i686 program="i686 program" kind="32-bit"
    export QVUD_WINEARCH=win32
else
    echo "main-job: $why; running the x86_64 build in a 64-bit prefix instead"
    build=build program="x86_64 program" kind="64-bit"
    export QVUD_WINEARCH=win64
fi
echo "main-job: the $program $build/bin/QVuDUnInstaller.exe in a $kind Windows prefix"

dir=$root/build/main-job
rm -rf "$dir/shots"
mkdir -p "$dir/shots"
if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
    export QVUD_USE_DISPLAY="$DISPLAY"
fi
tests/sandbox/sandbox.sh start "$dir/sandbox"
trap 'tests/sandbox/sandbox.sh stop "$dir/sandbox" >/dev/null' EXIT

status=0
tests/sandbox/wine-exec.sh "$dir/sandbox" $build/bin/main_job.exe "Z:$(echo "$dir/shots" | tr / '\\')" || status=$?

for bmp in "$dir"/shots/*.bmp; do
    [ -e "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
echo
echo "screenshots: $(ls "$dir"/shots/*.png 2>/dev/null | tr '\n' ' ')"
exit $status
