#!/usr/bin/env bash
# Builds the configurations: native (sanitizers, tests, fuzzer), bench, windows.
# Usage: tools/build.sh [native] [bench] [win]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
what=("$@")
((${#what[@]})) || what=(native bench win)

for w in "${what[@]}"; do
  case "$w" in
    native)
      cmake -S . -B build-native -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON -DZEL_FUZZ=ON >/dev/null
      ninja -C build-native ;;
    bench)
      cmake -S . -B build-bench -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=ON >/dev/null
      ninja -C build-bench ;;
    win)
      cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
      ninja -C build-win ;;
    *) echo "unknown configuration: $w" >&2; exit 2 ;;
  esac
done
