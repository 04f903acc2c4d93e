#!/usr/bin/env bash
# Builds the configurations: native (sanitizers, tests, fuzzer), bench, windows.
# Usage: tools/build.sh [native] [bench] [win]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
# ZEL_BUILD_PREFIX lets several work trees or people build side by side.
prefix="${ZEL_BUILD_PREFIX:-build}"
what=("$@")
((${#what[@]})) || what=(native bench win)

for w in "${what[@]}"; do
  case "$w" in
    native)
      cmake -S . -B "$prefix-native" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON -DZEL_FUZZ=ON >/dev/null
      ninja -C "$prefix-native" ;;
    bench)
      cmake -S . -B "$prefix-bench" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=ON >/dev/null
      ninja -C "$prefix-bench" ;;
    win)
      cmake -S . -B "$prefix-win" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
      ninja -C "$prefix-win" ;;
    *) echo "unknown configuration: $w" >&2; exit 2 ;;
  esac
done
