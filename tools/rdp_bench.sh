#!/usr/bin/env bash
# Benchmark of the own remote desktop panel under Wine: the synthetic agent of
# the substitute server sends 1280 x 720 JPEG frames at 30 and then 60 per
# second for 10 s each to the real main window; prints the frames sent,
# received and painted per second and the delay from a frame's sending to its
# paint (median, 95th percentile). Not part of the test command.
# Usage: tools/rdp_bench.sh   (after tools/build.sh win; honours ZEL_BUILD_PREFIX)
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
root="$zel_root"
build="$ZEL_WIN_DIR"
[ -f "$build/ui_itests.exe" ] || { echo "build the Windows configuration first" >&2; exit 2; }
command -v convert >/dev/null || { echo "ImageMagick's convert is needed for the frames" >&2; exit 2; }

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  root="$1"; build="$2"
  source "$root/tools/wine_env.sh" "$build"
  zel_wine_init
  python3 "$root/tools/devserver/testctl.py" start --state-dir "$build/devserver" >/dev/null
  status=0
  (cd "$build" && ZEL_RDP_BENCH=1 wine ./ui_itests.exe --gtest_color=no \
      --gtest_filter="RdpPaintBench.*") || status=$?
  python3 "$root/tools/devserver/testctl.py" stop --state-dir "$build/devserver" >/dev/null
  zel_wine_stop
  exit $status
' rdp-bench "$root" "$build"
