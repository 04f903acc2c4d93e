# Sourced by every script: the repository and its build folders.
#
# ZEL_BUILD_PREFIX (default "build", relative to the repository unless it is
# absolute) names them: PREFIX-native (portable code with the sanitizers,
# tests and fuzzers), PREFIX-bench (benchmarks), PREFIX-win (the Windows
# program and its tests), PREFIX-release (the release build, tools/release.sh).
zel_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zel_prefix="${ZEL_BUILD_PREFIX:-build}"
case "$zel_prefix" in /*) ;; *) zel_prefix="$zel_root/$zel_prefix" ;; esac
ZEL_NATIVE_DIR="$zel_prefix-native"
ZEL_BENCH_DIR="$zel_prefix-bench"
ZEL_WIN_DIR="$zel_prefix-win"
ZEL_RELEASE_DIR="$zel_prefix-release"
