#!/usr/bin/env bash
# Takes docs/screenshot.png: starts the native program on an Xvfb screen of its own, waits until
# the ticker shows text, grabs the window and makes everything outside its outline transparent.
# Usage: scripts/screenshot.sh [seconds to wait, default 4] [output, default docs/screenshot.png]
set -euo pipefail
cd "$(dirname "$0")/.."
wait_s=${1:-4}
out=${2:-docs/screenshot.png}
. scripts/lib/xvfb.sh

require_tools screenshot Xvfb xdotool xwininfo import convert python3 cmake ninja

tree=build/xvfb
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$tree" --target zumbalo >/dev/null
program=$tree/app/zumbalo

work=$(mktemp -d)
program_pid=
cleanup() {
  stop_pid "$program_pid"
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

xvfb_start "$work/xvfb.log" 640x480x24 $(seq 141 160) -- -noreset ||
  { echo "screenshot: could not start Xvfb" >&2; cat "$work/xvfb.log" >&2; exit 1; }
unset WAYLAND_DISPLAY ZUMBALO_HEADLESS

SDL_AUDIODRIVER=dummy "$program" >"$work/program.log" 2>&1 &
program_pid=$!
xid=
for _ in $(seq 100); do
  xid=$(xdotool search --name '^- zumbalo -$' 2>/dev/null | head -1) || true
  [ -n "$xid" ] && xwininfo -id "$xid" | grep -q IsViewable && break
  xid=
  sleep 0.1
done
[ -n "$xid" ] || { echo "screenshot: the window did not appear" >&2; cat "$work/program.log" >&2; exit 1; }
sleep "$wait_s"

geometry=$(xwininfo -id "$xid")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$work/window.png"

# The outline as a grey mask: white inside, black outside.
PYTHONPATH=tests/desktop python3 - "$w" "$h" resources/outline.rgn "$work/mask.pgm" <<'PY'
import sys
import xdesk
width, height, path, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
mask = xdesk.mask_from_rects(xdesk.read_region(path), width, height, inside=255)
open(out, "wb").write(b"P5 %d %d 255\n" % (width, height) + mask)
PY
mkdir -p "$(dirname "$out")"
convert "$work/window.png" "$work/mask.pgm" -alpha off -compose CopyOpacity -composite -strip "$out"
kill "$program_pid" 2>/dev/null || true
echo "wrote $out (${w} x ${h})"
