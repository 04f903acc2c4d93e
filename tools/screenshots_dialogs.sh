#!/usr/bin/env bash
# Pictures of the room dialog, the devices dialog, the student dialog and the
# administrator's roster for docs/, taken on the virtual display from the
# Windows build's window tests (their Screenshot cases run only when
# ZEL_SCREENSHOT_DIR names a folder).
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
      --gtest_filter="RoomDialogTest.Screenshot:AccountDialogTest.Screenshot:AdminRecordDialogTest.Screenshot:AdminRosterTest.Screenshot") || status=$?
  python3 "$root/tools/devserver/testctl.py" stop --state-dir "$build/devserver" >/dev/null
  zel_wine_stop
  exit $status
' screenshots "$root" "$build"
ls -l "$root/docs/room-dialog.png" "$root/docs/devices-dialog.png" "$root/docs/student-dialog.png" \
  "$root/docs/admin-roster.png"
