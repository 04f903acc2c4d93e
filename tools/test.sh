#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
# native unit tests under ASan/UBSan, a bounded fuzz run, the benchmarks, then
# the Windows build's tests under Wine inside one virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

bash tools/setup.sh
bash tools/build.sh native bench win

echo "== native tests (AddressSanitizer, UBSan)"
ctest --test-dir build-native --output-on-failure -j2

echo "== devserver self-test"
python3 -m unittest discover -s tools/devserver -p 'test_*.py' -q

echo "== fuzzing (${ZEL_FUZZ_SECONDS:-30} s per target)"
for f in build-native/*_fuzz; do
  mkdir -p "build-native/corpus/$(basename "$f")"
  "$f" -max_total_time="${ZEL_FUZZ_SECONDS:-30}" -print_final_stats=0 \
    "build-native/corpus/$(basename "$f")" 2>"build-native/$(basename "$f").log" \
    || { tail -50 "build-native/$(basename "$f").log"; echo "fuzzer $f found a fault"; exit 1; }
  grep -E '^Done' "build-native/$(basename "$f").log" || true
done

echo "== benchmarks"
for b in build-bench/*_bench; do echo "-- $(basename "$b")"; "$b"; done

echo "== Windows tests under Wine"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  source tools/wine_env.sh build-win
  # An interrupted run still stops its servers and removes its throwaway authority.
  trap "python3 tools/devserver/testctl.py stop --state-dir build-win/devserver >/dev/null 2>&1; zel_wine_stop" EXIT
  zel_wine_init
  status=0
  ctest --test-dir build-win --output-on-failure || status=$?
  zel_wine_stop
  exit $status
'
