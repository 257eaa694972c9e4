#!/bin/sh
# The tool's main job, on a machine without Windows: a throwaway Wine prefix
# with a sample installation of the printer family (two family printers on one
# family driver, a printer of another maker, the family's files, folders,
# registry branches and setup information files), an inventory, what the
# console program's `list` and `plan --all` print there, the tool
# itself with "Driver UnInstall" pressed for each family printer, and the
# inventory again. Screenshots go to build/main-job/shots/.
# The window appears on your display when there is one, under Xvfb otherwise.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh" >/dev/null
cd "$root"

dir=$root/build/main-job
rm -rf "$dir/shots"
mkdir -p "$dir/shots"
if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
    export QVUD_USE_DISPLAY="$DISPLAY"
fi
tests/sandbox/sandbox.sh start "$dir/sandbox"
trap 'tests/sandbox/sandbox.sh stop "$dir/sandbox" >/dev/null' EXIT

status=0
tests/sandbox/wine-exec.sh "$dir/sandbox" build/bin/main_job.exe "Z:$(echo "$dir/shots" | tr / '\\')" || status=$?

for bmp in "$dir"/shots/*.bmp; do
    [ -e "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
echo
echo "screenshots: $(ls "$dir"/shots/*.png 2>/dev/null | tr '\n' ' ')"
exit $status
