#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (run as root).
# Only missing packages are installed; a machine that has them all is left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev
  g++-mingw-w64-x86-64-posix wine xvfb xauth xdotool fonts-wqy-microhei fonts-symbola imagemagick
  python3 openssl libssl-dev ca-certificates procps
  python3-fonttools # builds the Wine prefixes' interface font (tools/wine_symbol_font.py)
  nsis osslsigncode
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
