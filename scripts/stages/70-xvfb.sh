#!/usr/bin/env bash
# The native program through the SDL2 backend of our Win32 stand-in on an Xvfb screen: builds its
# own tree, starts Xvfb (display :97, or the next free one) and runs tests/xvfb/xvfbtest.py, which
# paints the desktop a colour of its own and drives the window with xdotool.
set -euo pipefail
cd "$(dirname "$0")/../.."

for tool in Xvfb xdotool xwininfo import python3 cmake ninja; do
  command -v "$tool" >/dev/null || { echo "70-xvfb: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done

tree=build/xvfb
echo "--- native build"
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUMBALO_WERROR=ON >/dev/null
cmake --build "$tree" -j "$(nproc)" --target zumbalo
program=$tree/app/zumbalo
[ -x "$program" ] || { echo "70-xvfb: $program was not built" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

display=
for n in 97 $(seq 121 140); do
  [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
  # -noreset: without it the server resets, desktop colour included, whenever its last client leaves.
  Xvfb :$n -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    if DISPLAY=:$n xwininfo -root >/dev/null 2>&1; then display=:$n; break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] && break
  kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=
done
[ -n "$display" ] || { echo "70-xvfb: could not start Xvfb" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=$display
unset WAYLAND_DISPLAY ZUMBALO_HEADLESS

echo "--- Xvfb tests on $DISPLAY"
timeout 300 python3 tests/xvfb/xvfbtest.py --program "$program" --resources resources --work "$work"
