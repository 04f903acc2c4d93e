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
  zel_wine_keep
  zel_wine_managed N
  # Every run starts at 100 % whatever a run before it was stopped at.
  zel_wine_scale 96
  ctest --test-dir "$win" --output-on-failure -j2 "$@"
' windows-tests "$ZEL_WIN_DIR" "$@"
