#!/usr/bin/env bash
# Draws the program's icon (res/zelwall.ico) with ImageMagick: a rounded
# square in the console's accent blue with a white "Z" across three courses
# of a wall. Run it again only to change the picture; the result is committed.
#   tools/make_icon.sh [OUT]   (default res/zelwall.ico)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/res/zelwall.ico}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# 256 x 256 master: background, three faint brick joints, the letter as a polygon.
convert -size 256x256 xc:none \
  -fill 'rgb(37,99,235)' -draw 'roundrectangle 8,8 247,247 44,44' \
  -stroke 'rgba(255,255,255,0.28)' -strokewidth 6 \
  -draw 'line 40,96 216,96' -draw 'line 40,160 216,160' \
  -draw 'line 128,40 128,96' -draw 'line 96,96 96,160' -draw 'line 160,96 160,160' -draw 'line 128,160 128,216' \
  -stroke none -fill white \
  -draw 'polygon 60,52 196,52 196,82 106,174 196,174 196,204 60,204 60,174 150,82 60,82' \
  "$work/master.png"
sizes=(16 24 32 48 64 256)
files=()
for s in "${sizes[@]}"; do
  convert "$work/master.png" -resize "${s}x${s}" -depth 8 -define png:color-type=6 "$work/$s.png"
  files+=("$work/$s.png")
done
convert "${files[@]}" "$out"
echo "icon: $out ($(stat -c %s "$out") bytes)"
