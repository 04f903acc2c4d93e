#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
# the include rules, native unit tests under ASan/UBSan, the substitute
# server's self-test, a bounded fuzz run, the benchmarks, then the Windows
# build's tests under Wine inside one virtual display, then the installer
# (tools/test_installer.sh). Prints each phase's duration at the end.
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
cd "$zel_root"

phase_names=()
phase_seconds=()
phase_start=0
phase_name=""
phase() { # phase NAME: ends the running phase (if any) and starts NAME
  local now
  now=$(date +%s)
  if [ -n "$phase_name" ]; then
    phase_names+=("$phase_name")
    phase_seconds+=($((now - phase_start)))
  fi
  phase_name="$1"
  phase_start=$now
  [ -n "$1" ] && echo "== $1"
  return 0
}
report() {
  local status=$?
  phase ""
  echo "== durations"
  local i total=0
  for i in "${!phase_names[@]}"; do
    printf '%-34s %4d:%02d\n' "${phase_names[$i]}" $((phase_seconds[i] / 60)) $((phase_seconds[i] % 60))
    total=$((total + phase_seconds[i]))
  done
  printf '%-34s %4d:%02d\n' "whole test command" $((total / 60)) $((total % 60))
  [ "$status" -eq 0 ] || echo "== FAILED (exit $status) in: ${phase_names[-1]:-setup}"
}
trap report EXIT

phase "setup (packages)"
bash tools/setup.sh

phase "build (native, bench, win)"
bash tools/build.sh native bench win

phase "include rules"
python3 tools/check_includes.py
python3 tools/check_includes.py --self-test

phase "native tests (ASan, UBSan)"
ctest --test-dir "$ZEL_NATIVE_DIR" --output-on-failure -j2

phase "substitute server self-test"
python3 -m unittest discover -s tools/devserver -p 'test_*.py' -q

phase "fuzzing (${ZEL_FUZZ_SECONDS:-20} s per target)"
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

phase "benchmarks"
for b in "$ZEL_BENCH_DIR"/*_bench; do echo "-- $(basename "$b")"; "$b"; done

phase "Windows tests under Wine"
bash tools/test_windows.sh

phase "installer under Wine"
bash tools/test_installer.sh "$ZEL_WIN_DIR/zelwall.exe"
