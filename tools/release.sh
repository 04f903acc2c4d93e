#!/usr/bin/env bash
# Builds a release of the console: the program (optimised, stripped, with its
# version resource and icon) and its Windows installer (NSIS), both
# Authenticode-signed when a certificate is configured, and the update
# signature of the program for the self-update feed.
#
#   tools/release.sh [--exe FILE] [--out DIR]
#
#   --exe FILE  package FILE instead of building (the installer test packages
#               the test build's program this way)
#   --out DIR   where the release goes (default PREFIX-release/dist)
#
# The build is its own configuration, PREFIX-release (tools/build_dirs.sh):
# MinGW-w64, -O2, stripped, only the program.
#
# Environment:
#   ZEL_UPDATE_PUBLIC_KEY    the update key the program trusts (Base64 DER,
#                            tools/sign_release.sh keygen). Taken from
#                            ZEL_UPDATE_SIGNING_KEY when unset. A release
#                            without it refuses every update.
#   ZEL_UPDATE_SIGNING_KEY   the release's private update key (a path): the
#                            update signature is written to zelwall.exe.sig
#   ZEL_DEFAULT_BASE_URL     the built-in server (default in CMakeLists.txt)
#   ZEL_SIGN_PKCS12 (or ZEL_SIGN_CERT and ZEL_SIGN_KEY), ZEL_SIGN_PASSWORD_FILE
#   (or ZEL_SIGN_PASSWORD), ZEL_SIGN_TIMESTAMP_URL
#                            Authenticode signing, see tools/sign_code.sh
#   ZEL_JOBS                 parallel compile jobs (default 2)
#
# Output in DIR: zelwall.exe, zelwall-VERSION-setup.exe, zelwall.exe.sig
# (with an update key), SHA256SUMS.
set -euo pipefail
source "$(dirname "$0")/build_dirs.sh"
cd "$zel_root"

exe=""
out=""
while (($#)); do
  case "$1" in
    --exe) exe="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "usage: tools/release.sh [--exe FILE] [--out DIR]" >&2; exit 2 ;;
  esac
done
out="${out:-$ZEL_RELEASE_DIR/dist}"
case "$out" in /*) ;; *) out="$zel_root/$out" ;; esac

bash tools/setup.sh
version="$(sed -n 's/^project(ZelWall VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }

update_key="${ZEL_UPDATE_PUBLIC_KEY:-}"
if [ -n "${ZEL_UPDATE_SIGNING_KEY:-}" ]; then
  [ -f "$ZEL_UPDATE_SIGNING_KEY" ] || { echo "release: no file $ZEL_UPDATE_SIGNING_KEY (ZEL_UPDATE_SIGNING_KEY)" >&2; exit 1; }
  signing_pub="$(bash tools/sign_release.sh pubkey "$ZEL_UPDATE_SIGNING_KEY")"
  if [ -z "$update_key" ]; then
    update_key="$signing_pub"
  elif [ "$(echo "$update_key" | tr -d '[:space:]')" != "$signing_pub" ]; then
    echo "release: ZEL_UPDATE_SIGNING_KEY does not belong to ZEL_UPDATE_PUBLIC_KEY:" \
      "the program would refuse its own updates" >&2
    exit 1
  fi
fi

if [ -z "$exe" ]; then
  echo "== release build $version ($ZEL_RELEASE_DIR)"
  [ -n "$update_key" ] ||
    echo "release: WARNING no ZEL_UPDATE_PUBLIC_KEY: this build refuses every update"
  base_url=(-UZEL_DEFAULT_BASE_URL)
  [ -n "${ZEL_DEFAULT_BASE_URL:-}" ] && base_url=(-DZEL_DEFAULT_BASE_URL="$ZEL_DEFAULT_BASE_URL")
  cmake -S . -B "$ZEL_RELEASE_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-s" \
    -DZEL_TESTS=OFF -DZEL_UPDATE_PUBLIC_KEY="$update_key" "${base_url[@]}" >/dev/null
  ninja -C "$ZEL_RELEASE_DIR" -j "${ZEL_JOBS:-2}" zelwall
  exe="$ZEL_RELEASE_DIR/zelwall.exe"
fi
[ -f "$exe" ] || { echo "release: no program $exe" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cp "$exe" "$out/zelwall.exe"
setup="$out/zelwall-$version-setup.exe"

signed=0
if bash tools/sign_code.sh --configured; then
  signed=1
  echo "== code signing"
  bash tools/sign_code.sh "$out/zelwall.exe"
else
  echo "release: no code-signing certificate (ZEL_SIGN_PKCS12, or ZEL_SIGN_CERT and ZEL_SIGN_KEY):" \
    "the program, the uninstaller and the installer are NOT signed"
fi

# The feed serves the program as released, so its update signature covers
# the Authenticode-signed file.
if [ -n "${ZEL_UPDATE_SIGNING_KEY:-}" ]; then
  bash tools/sign_release.sh sign "$out/zelwall.exe" "$ZEL_UPDATE_SIGNING_KEY" "$out/zelwall.exe.sig"
  echo "release: update signature in $out/zelwall.exe.sig"
else
  echo "release: no ZEL_UPDATE_SIGNING_KEY: no update signature written"
fi

echo "== installer"
nsis_args=(-V2 -DVERSION="$version" -DSOURCE_EXE="$out/zelwall.exe" -DICON="$zel_root/res/zelwall.ico"
  -DOUT_FILE="$setup")
# The uninstaller is made inside makensis: it signs it through this command.
((signed)) && nsis_args+=(-DSIGN_COMMAND="bash '$zel_root/tools/sign_code.sh'")
makensis "${nsis_args[@]}" tools/installer/zelwall.nsi
((signed)) && bash tools/sign_code.sh "$setup"

(cd "$out" && sha256sum -- * >SHA256SUMS)
echo "release: $out"
(cd "$out" && ls -l --time-style=+ -- * | awk '{ printf "  %-28s %10s bytes\n", $NF, $5 }')
