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
set -u
out="$(mktemp "${TMPDIR:-/tmp}/zel-wine-run.XXXXXX")"
trap 'rm -f "$out"' EXIT
timeout --kill-after=10 "${ZEL_WINE_TEST_TIMEOUT:-280}" wine "$@" </dev/null >"$out" 2>&1
status=$?
cat "$out"
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "wine_run: $1 did not end within ${ZEL_WINE_TEST_TIMEOUT:-280} s and was stopped"
fi
exit "$status"
