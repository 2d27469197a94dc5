#!/usr/bin/env bash
# Rebuilds the face bitmap, window outline, font strip and icon from resources/art/, plus the
# preview picture for the documentation.
#   tools/artgen/regenerate.sh            writes resources/*.bmp|rgn|ico and docs/artwork.png
#   tools/artgen/regenerate.sh DIR        writes all five files into DIR instead
# ARTGEN names the artgen binary; without it the tool is built in build/artgen.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
art=$root/resources/art

if [ $# -ge 1 ]; then
  mkdir -p "$1"
  out=$(cd "$1" && pwd)
  res=$out; docs=$out
else
  res=$root/resources; docs=$root/docs
  mkdir -p "$docs"
fi

if [ -z "${ARTGEN:-}" ]; then
  cmake -S "$root" -B "$root/build/artgen" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/artgen" --target artgen >/dev/null
  ARTGEN=$root/build/artgen/tools/artgen/artgen
fi
command -v rsvg-convert >/dev/null || { echo "regenerate: rsvg-convert (Debian librsvg2-bin) is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The icon is cut from a rendering four times as large, so its strokes stay crisp.
rsvg-convert --format png --width 442 --height 392 "$art/artwork.svg" -o "$work/render.png"
rsvg-convert --format png --width 1768 --height 1568 "$art/artwork.svg" -o "$work/render4.png"

"$ARTGEN" artwork "$work/render.png" "$res/artwork.bmp" "$res/outline.rgn"
"$ARTGEN" icon "$work/render4.png" 4 "$res/icon.ico"
"$ARTGEN" font "$art/font.txt" "$res/font.bmp"
"$ARTGEN" preview "$res/artwork.bmp" "$res/outline.rgn" "$res/font.bmp" "$docs/artwork.png" ":: ZUMBALO ::"
