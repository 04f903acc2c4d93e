#!/usr/bin/env bash
# Pictures of the dialogs and panels for docs/, taken on the virtual display
# by the Windows build's window tests: every test case named Screenshot runs
# (only when ZEL_SCREENSHOT_DIR names a folder do they take pictures).
# Usage: tools/screenshots_dialogs.sh   (after tools/build.sh win; honours ZEL_BUILD_PREFIX)
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
root="$zel_root"
build="$ZEL_WIN_DIR"
[ -f "$build/ui_itests.exe" ] || { echo "build the Windows configuration first" >&2; exit 2; }

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  root="$1"; build="$2"
  source "$root/tools/wine_env.sh" "$build"
  zel_wine_init
  python3 "$root/tools/devserver/testctl.py" start --state-dir "$build/devserver" >/dev/null
  status=0
  (cd "$build" && ZEL_SCREENSHOT_DIR="Z:$root/docs" wine ./ui_itests.exe --gtest_color=no \
      --gtest_filter="*.Screenshot*") || status=$?
  python3 "$root/tools/devserver/testctl.py" stop --state-dir "$build/devserver" >/dev/null
  zel_wine_stop
  exit $status
' screenshots "$root" "$build"
ls -l "$root"/docs/*.png
