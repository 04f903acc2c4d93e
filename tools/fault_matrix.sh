#!/usr/bin/env bash
# The whole fault matrix (tests/ui/fault_matrix*_test.cpp): every request the
# console makes when a window opens or a section is chosen, and every request
# the user makes by a command, answered by the substitute server with each
# fault in turn, through the real windows under Wine. The test command runs
# only a quick subset; this runs every row, each in a Wine process of its own
# as the test command does (a row that hangs or crashes takes only itself
# down), and prints a table (one line per request, one column per fault: ok,
# FAIL or - when the row was not run).
#
#   tools/fault_matrix.sh [--filter GTEST_PATTERN]   (after tools/build.sh win)
#
# Honours ZEL_BUILD_PREFIX. Exit status 1 when a row failed. The run's full
# output is kept in BUILD/fault_matrix.log.
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
root="$zel_root"
build="$ZEL_WIN_DIR"
filter="Matrix/*"
while (($#)); do
  case "$1" in
    --filter) filter="$2"; shift 2 ;;
    *) echo "usage: tools/fault_matrix.sh [--filter GTEST_PATTERN]" >&2; exit 2 ;;
  esac
done
[ -f "$build/ui_itests.exe" ] || { echo "build the Windows configuration first" >&2; exit 2; }
log="$build/fault_matrix.log"

start=$(date +%s)
status=0
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -uo pipefail
  root="$1"; build="$2"; filter="$3"; log="$4"
  source "$root/tools/wine_env.sh" "$build"
  # An interrupted run still stops its server and its Wine.
  trap "python3 \"$root/tools/devserver/testctl.py\" stop --state-dir \"$build/devserver\" >/dev/null 2>&1; zel_wine_stop" EXIT
  zel_wine_stop
  zel_wine_init
  # As in the test command, and before the kept server starts its desktop: no
  # two-second wait when a window hides or a tray icon goes, and 100 %.
  zel_wine_managed N
  zel_wine_scale 96
  zel_wine_keep
  python3 "$root/tools/devserver/testctl.py" start --state-dir "$build/devserver" >/dev/null
  : >"$log"
  names=$(cd "$build" && ZEL_FAULT_MATRIX=full wine ./ui_itests.exe --gtest_list_tests \
      --gtest_filter="$filter" </dev/null 2>/dev/null | python3 -c "
import sys
suite = \"\"
for line in sys.stdin:
    line = line.rstrip()
    if not line or line.startswith(\"Running\"):
        continue
    if not line.startswith(\" \"):
        suite = line.strip()
    else:
        print(suite + line.split()[0])
")
  status=0
  for name in $names; do
    out=$(cd "$build" && ZEL_FAULT_MATRIX=full bash "$root/tools/wine_run.sh" ./ui_itests.exe \
        --gtest_color=no --gtest_filter="$name")
    printf "%s\n" "$out" >>"$log"
    if ! grep -qE "^\[ +(OK|FAILED) +\] $name" <<<"$out"; then
      echo "[  FAILED  ] $name (no verdict: the row hung or ended early)" >>"$log"
    fi
    grep -qE "^\[ +OK +\] $name" <<<"$out" || status=1
  done
  exit $status
' fault-matrix "$root" "$build" "$filter" "$log" || status=$?
took=$(( $(date +%s) - start ))

(python3 - "$log" "$took" <<'PY'
import re, sys
log, took = sys.argv[1], int(sys.argv[2])
faults = ["Status401", "Status403", "Status500", "NotJson", "EmptyBody", "CutShort",
          "TenMegabytes", "TwentySecondsLate", "ConnectionClosed"]
results, order = {}, []
for line in open(log, encoding="utf-8", errors="replace"):
    m = re.match(r"\[\s+(OK|FAILED)\s+\] Matrix/\w+\.Row/(\w+)", line)
    if not m:
        continue
    row = m.group(2)
    fault = next((f for f in faults if row.endswith("_" + f)), None)
    if fault is None:
        continue
    request = row[: -len(fault) - 1]
    if request not in order:
        order.append(request)
    results[(request, fault)] = "ok" if m.group(1) == "OK" else "FAIL"
short = ["401", "403", "500", "notjson", "empty", "cut", "10MB", "20s-late", "closed"]
width = max([len(r) for r in order] + [7])
print("request".ljust(width), *[s.rjust(8) for s in short])
for r in order:
    print(r.ljust(width), *[results.get((r, f), "-").rjust(8) for f in faults])
runs = len(results)
failed = sum(1 for v in results.values() if v == "FAIL")
print("rows: %d, passed: %d, failed: %d, seconds: %d" % (runs, runs - failed, failed, took))
sys.exit(1 if failed or not runs else 0)
PY
) || status=1
exit $status
