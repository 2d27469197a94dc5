#!/usr/bin/env bash
# Instructions per output frame of the replayer (callgrind): 60 s of a tune rendered by xmrender
# at 44,100 Hz with linear interpolation, counting only XmRender16 (mixing and tick processing,
# not loading or writing the file). The tune as it is (4 channels) and with its channels
# repeated by xmwiden to 8 and 16.
# Usage: bench/sound_callgrind.sh [TUNE.xm] [BUILD_DIR]
#   (a tree with xmrender and xmwiden: cmake --preset bench && cmake --build --preset bench)
set -euo pipefail
cd "$(dirname "$0")/.."
tune=${1:-resources/tunes/brm-zidr.xm}
build=${2:-build/bench}
xmrender=$build/tools/xmrender/xmrender
xmwiden=$build/bench/xmwiden
for tool in "$xmrender" "$xmwiden"; do
  [ -x "$tool" ] || { echo "build $(basename "$tool") first: cmake --build $build --target $(basename "$tool")" >&2; exit 1; }
done
command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/install-deps.sh test)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=60
frames=$((seconds * 44100))

printf '| module | channels | instructions per frame |\n|---|---:|---:|\n'
for copies in 1 2 4; do
  module=$work/wide$copies.xm
  "$xmwiden" "$tune" "$module" "$copies"
  valgrind --tool=callgrind --callgrind-out-file="$work/out.$copies" --toggle-collect='XmRender16*' \
    "$xmrender" "$module" "$work/out.wav" "$seconds" >/dev/null 2>&1
  total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/out.$copies")
  printf '| %s | %d | %.1f |\n' "$(basename "$tune")" "$((4 * copies))" "$(python3 -c "print($total / $frames)")"
done
