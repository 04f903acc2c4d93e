#!/usr/bin/env bash
# Real paints of the list panel under Wine: one paint of the panel holding
# 20,000 rows against one holding 20, as a ratio (target <= 1.5: only the
# rows in view are drawn and measured). The portable side of the lists
# (the filter, the rows of an answer) is measured natively by
# build-bench/list_bench. Not part of the test command.
# Usage: tools/list_paint_bench.sh   (after tools/build.sh win; honours ZEL_BUILD_PREFIX)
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
  status=0
  (cd "$build" && ZEL_LIST_BENCH=1 wine ./ui_itests.exe --gtest_color=no \
      --gtest_filter="ListPaintBench.*") || status=$?
  zel_wine_stop
  exit $status
' list-paint-bench "$root" "$build"
