#!/usr/bin/env bash
# Peak memory of the console while it sends a 20 MB file from the chat panel,
# as a multiple of the file's size. Runs the measuring case of the window
# tests on its own (a fresh process, so nothing before it raised the peak)
# under Wine and a virtual display, against the substitute server.
#
# Usage: tools/measure_upload_memory.sh [BUILD_DIR]
#   BUILD_DIR defaults to the Windows build folder (tools/build_dirs.sh) and
#   must hold a Windows build (bash tools/build.sh win).
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
cd "$zel_root"
build="${1:-$ZEL_WIN_DIR}"
if [ ! -f "$build/ui_itests.exe" ]; then
  echo "no $build/ui_itests.exe: build the Windows configuration first (tools/build.sh win)" >&2
  exit 2
fi
build="$(cd "$build" && pwd)"
# The tests find the substitute server through this folder of their build.
state="$build/devserver"

python3 tools/devserver/testctl.py start --state-dir "$state" >/dev/null
trap 'python3 tools/devserver/testctl.py stop --state-dir "$state" >/dev/null 2>&1 || true' EXIT

out="$(mktemp)"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  source tools/wine_env.sh "$1"
  zel_wine_init
  cd "$1"
  ZEL_MEASURE_MEMORY=1 wine ./ui_itests.exe --gtest_color=no \
    --gtest_filter="AttachmentsTest.MemoryPeakWhileSendingTwentyMegabytes"
  status=$?
  zel_wine_stop
  exit $status' _ "$build" >"$out" 2>&1 || { cat "$out"; rm -f "$out"; exit 1; }

grep "upload memory:" "$out" || { cat "$out"; rm -f "$out"; exit 1; }
grep -E "^\[  (PASSED|FAILED)" "$out" || true
rm -f "$out"
