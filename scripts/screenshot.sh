#!/usr/bin/env bash
# Takes docs/screenshot.png: starts the native program on an Xvfb screen of its own, waits until
# the ticker shows text, grabs the window and makes everything outside its outline transparent.
# Usage: scripts/screenshot.sh [seconds to wait, default 4] [output, default docs/screenshot.png]
set -euo pipefail
cd "$(dirname "$0")/.."
wait_s=${1:-4}
out=${2:-docs/screenshot.png}

for tool in Xvfb xdotool xwininfo import convert python3 cmake ninja; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done

tree=build/xvfb
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$tree" --target zumbalo >/dev/null
program=$tree/app/zumbalo

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

display=
for n in $(seq 141 160); do
  [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
  Xvfb :$n -screen 0 640x480x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    if DISPLAY=:$n xwininfo -root >/dev/null 2>&1; then display=:$n; break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] && break
  kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=
done
[ -n "$display" ] || { echo "screenshot: could not start Xvfb" >&2; exit 1; }
export DISPLAY=$display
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
python3 - "$w" "$h" resources/outline.rgn "$work/mask.pgm" <<'PY'
import struct, sys
width, height, path, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
data = open(path, "rb").read()
count = struct.unpack_from("<I", data, 8)[0]
mask = bytearray(width * height)
for i in range(count):
    left, top, right, bottom = struct.unpack_from("<iiii", data, 32 + 16 * i)
    left, right = max(left, 0), min(right, width)
    for y in range(max(top, 0), min(bottom, height)):
        if right > left:
            mask[y * width + left:y * width + right] = b"\xff" * (right - left)
open(out, "wb").write(b"P5 %d %d 255\n" % (width, height) + bytes(mask))
PY
mkdir -p "$(dirname "$out")"
convert "$work/window.png" "$work/mask.pgm" -alpha off -compose CopyOpacity -composite -strip "$out"
kill "$program_pid" 2>/dev/null || true
echo "wrote $out (${w} x ${h})"
