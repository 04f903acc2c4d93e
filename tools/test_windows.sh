#!/usr/bin/env bash
# Runs the Windows build's tests under Wine inside one virtual display, with
# one Wine server kept up for the whole run (tools/wine_env.sh) and every test
# program's output kept away from CTest's pipe (tools/wine_run.sh).
# Extra arguments go to ctest (e.g. -R MainWindowTest).
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
cd "$zel_root"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  win="$1"
  shift
  source tools/wine_env.sh "$win"
  # An interrupted run still stops its servers and removes its throwaway authority.
  trap "python3 tools/devserver/testctl.py stop --state-dir \"$win/devserver\" >/dev/null 2>&1; zel_wine_stop" EXIT
  zel_wine_stop
  zel_wine_init
  # Both settings are read by each Wine process as it starts, the desktop
  # process included: they are made before zel_wine_keep starts it. (A desktop
  # started with managed windows makes every removal of the tray icon wait two
  # seconds, that is at the end of every main window.)
  zel_wine_managed N
  # Every run starts at 100 % whatever a run before it was stopped at.
  zel_wine_scale 96
  zel_wine_keep
  ctest --test-dir "$win" --output-on-failure -j2 "$@"
' windows-tests "$ZEL_WIN_DIR" "$@"
