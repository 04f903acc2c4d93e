#!/usr/bin/env bash
# Builds the configurations: native (sanitizers, tests, fuzzer), bench, windows.
# Usage: tools/build.sh [native] [bench] [win] [win:TARGET ...]   (default: all three)
#   win:TARGET builds only that target of the Windows configuration (e.g. win:zelwall).
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
cd "$zel_root"
what=("$@")
((${#what[@]})) || what=(native bench win)

configure_win() {
  cmake -S . -B "$ZEL_WIN_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
}

for w in "${what[@]}"; do
  case "$w" in
    native)
      cmake -S . -B "$ZEL_NATIVE_DIR" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON -DZEL_FUZZ=ON >/dev/null
      ninja -C "$ZEL_NATIVE_DIR" ;;
    bench)
      cmake -S . -B "$ZEL_BENCH_DIR" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=ON >/dev/null
      ninja -C "$ZEL_BENCH_DIR" ;;
    win)
      configure_win
      ninja -C "$ZEL_WIN_DIR" ;;
    win:*)
      configure_win
      ninja -C "$ZEL_WIN_DIR" "${w#win:}" ;;
    *) echo "unknown configuration: $w" >&2; exit 2 ;;
  esac
done
