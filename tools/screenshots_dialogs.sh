#!/usr/bin/env bash
# Pictures of the dialogs and panels for docs/, taken on the virtual display
# by the Windows build's window tests: every test case named Screenshot runs
# (only when ZEL_SCREENSHOT_DIR names a folder do they take pictures).
# Usage: tools/screenshots_dialogs.sh [PERCENT]   (after tools/build.sh win; honours ZEL_BUILD_PREFIX)
# At 100 % (the default) the pictures go to docs/, at another scale (150:
# Wine's LogPixels 144, on a display of 1920 × 1080) to docs/PERCENT/.
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
root="$zel_root"
build="$ZEL_WIN_DIR"
[ -f "$build/ui_itests.exe" ] || { echo "build the Windows configuration first" >&2; exit 2; }
scale="${1:-100}"
case "$scale" in 100|125|150|175|200) ;; *) echo "the scale is 100, 125, 150, 175 or 200" >&2; exit 2 ;; esac
out="$root/docs"
screen=1280x800x24
if [ "$scale" != 100 ]; then
  out="$root/docs/$scale"
  screen=1920x1080x24
fi
mkdir -p "$out"

xvfb-run -a -s "-screen 0 $screen" bash -c '
  set -euo pipefail
  root="$1"; build="$2"; out="$3"; scale="$4"
  source "$root/tools/wine_env.sh" "$build"
  zel_wine_init
  zel_wine_scale $((96 * scale / 100))
  trap "zel_wine_scale 96; zel_wine_stop" EXIT
  python3 "$root/tools/devserver/testctl.py" start --state-dir "$build/devserver" >/dev/null
  status=0
  (cd "$build" && ZEL_SCREENSHOT_DIR="Z:$out" wine ./ui_itests.exe --gtest_color=no \
      --gtest_filter="*.Screenshot*") || status=$?
  python3 "$root/tools/devserver/testctl.py" stop --state-dir "$build/devserver" >/dev/null
  exit $status
' screenshots "$root" "$build" "$out" "$scale"
ls -l "$out"/*.png
