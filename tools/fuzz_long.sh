#!/usr/bin/env bash
# Long fuzzing, outside the test command: every libFuzzer target of the native
# build runs for a number of executions (default 10 million) or a time, with
# its seed corpus from the repository, and the script prints executions and
# findings per target.
#
#   tools/fuzz_long.sh [--runs N | --seconds S] [--jobs J]
#
# A finding leaves its crashing input in the build folder's fuzz-findings/;
# fix the fault, then add the input to tests/fuzz/corpus/<target>/ so every
# later run (the test command's too) starts from it. Exit status 1 when any
# target found something.
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
cd "$zel_root"

runs=10000000
seconds=""
jobs=1
while (($#)); do
  case "$1" in
    --runs) runs="$2"; seconds=""; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) echo "usage: tools/fuzz_long.sh [--runs N | --seconds S] [--jobs J]" >&2; exit 2 ;;
  esac
done

bash tools/setup.sh
bash tools/build.sh native >/dev/null

findings="$ZEL_NATIVE_DIR/fuzz-findings"
mkdir -p "$findings"
limit=(-runs="$runs")
[ -n "$seconds" ] && limit=(-max_total_time="$seconds")

printf '%-24s %14s %10s %s\n' target executions findings seconds
status=0
for f in "$ZEL_NATIVE_DIR"/*_fuzz; do
  name="$(basename "$f")"
  corpus="$ZEL_NATIVE_DIR/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  log="$ZEL_NATIVE_DIR/$name.long.log"
  start=$(date +%s)
  found=0
  "$f" "${limit[@]}" -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1 || found=1
  took=$(( $(date +%s) - start ))
  execs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | awk '{s+=$2} END {print s+0}')
  crashes=$(ls "$findings" 2>/dev/null | grep -c "^$name-" || true)
  printf '%-24s %14s %10s %s\n' "$name" "$execs" "$crashes" "$took"
  if ((found)) || ((crashes)); then
    status=1
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 || true
  fi
done
exit $status
