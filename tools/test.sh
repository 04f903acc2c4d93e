#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
# the include rules, native unit tests under ASan/UBSan, a bounded fuzz run,
# the benchmarks, then the Windows build's tests under Wine inside one
# virtual display, then the installer (tools/test_installer.sh).
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
cd "$zel_root"

bash tools/setup.sh
bash tools/build.sh native bench win

echo "== include rules"
python3 tools/check_includes.py
python3 tools/check_includes.py --self-test

echo "== native tests (AddressSanitizer, UBSan)"
ctest --test-dir "$ZEL_NATIVE_DIR" --output-on-failure -j2

echo "== devserver self-test"
python3 -m unittest discover -s tools/devserver -p 'test_*.py' -q

echo "== fuzzing (${ZEL_FUZZ_SECONDS:-20} s per target)"
for f in "$ZEL_NATIVE_DIR"/*_fuzz; do
  name="$(basename "$f")"
  corpus="$ZEL_NATIVE_DIR/corpus/$name"
  mkdir -p "$corpus"
  # Seed inputs kept in the repository (earlier findings among them) run first.
  seeds=()
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  "$f" -max_total_time="${ZEL_FUZZ_SECONDS:-20}" -print_final_stats=0 \
    "$corpus" "${seeds[@]}" 2>"$ZEL_NATIVE_DIR/$name.log" \
    || { tail -50 "$ZEL_NATIVE_DIR/$name.log"; echo "fuzzer $f found a fault"; exit 1; }
  grep -E '^Done' "$ZEL_NATIVE_DIR/$name.log" || true
done

echo "== benchmarks"
for b in "$ZEL_BENCH_DIR"/*_bench; do echo "-- $(basename "$b")"; "$b"; done

echo "== Windows tests under Wine"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  win="$1"
  source tools/wine_env.sh "$win"
  # An interrupted run still stops its servers and removes its throwaway authority.
  trap "python3 tools/devserver/testctl.py stop --state-dir \"$win/devserver\" >/dev/null 2>&1; zel_wine_stop" EXIT
  zel_wine_stop
  zel_wine_init
  status=0
  ctest --test-dir "$win" --output-on-failure -j2 || status=$?
  exit $status
' windows-tests "$ZEL_WIN_DIR"

echo "== installer under Wine"
bash tools/test_installer.sh "$ZEL_WIN_DIR/zelwall.exe"
