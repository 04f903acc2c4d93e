#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest (the cross build's emulator).
#
# The program's output, and Wine's, go to a file that is printed when the
# program has ended. Every process Wine starts on the way (its session helpers,
# console hosts, programs the test starts) keeps the standard error it was
# given; were that CTest's pipe, CTest would wait for the last of them after
# the test had passed. A file keeps them all out of CTest's reach.
#
# The program gets ZEL_WINE_TEST_TIMEOUT seconds (default 280, below CTest's
# 300), so a hung test still prints what it wrote before it is stopped.
#
# Once in about a thousand starts Wine's loader ends within milliseconds with
# a failure and not a byte written, before the program's first instruction (a
# test program always prints its filter line first). That is no verdict on the
# test: such a start is reported and made once more. A program that fails
# after printing anything, or that fails the same way twice, fails the test.
set -u
out="$(mktemp "${TMPDIR:-/tmp}/zel-wine-run.XXXXXX")"
trap 'rm -f "$out"' EXIT
limit="${ZEL_WINE_TEST_TIMEOUT:-280}"

run_once() {
  local started=$SECONDS
  timeout --kill-after=10 "$limit" wine "$@" </dev/null >"$out" 2>&1
  status=$?
  took=$((SECONDS - started))
}

run_once "$@"
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ "$took" -le 2 ]; then
  echo "wine_run: Wine ended with status $status before $1 wrote anything; starting it again"
  run_once "$@"
fi
cat "$out"
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "wine_run: $1 did not end within $limit s and was stopped"
elif [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine_run: $1 ended with status $status and wrote nothing"
fi
exit "$status"
