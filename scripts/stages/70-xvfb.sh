#!/usr/bin/env bash
# The native program through the SDL2 backend of our Win32 stand-in on an Xvfb screen: builds it
# in the release tree (which the reference stage has mostly built already) so that the CPU share
# it prints and limits is the shipped program's; starts Xvfb (display :97, or the next free one)
# and runs tests/xvfb/xvfbtest.py, which paints the desktop a colour of its own and drives the
# window with xdotool.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/jobs.sh
. scripts/lib/xvfb.sh

require_tools 70-xvfb Xvfb xdotool xwininfo import python3 cmake ninja

tree=build/release
echo "--- native build"
cmake --preset release -DZUMBALO_WERROR=ON >/dev/null
cmake --build --preset release -j "$jobs" --target zumbalo
program=$tree/app/zumbalo
[ -x "$program" ] || { echo "70-xvfb: $program was not built" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

# -noreset: without it the server resets, desktop colour included, whenever its last client leaves.
xvfb_start "$work/xvfb.log" 1024x768x24 97 $(seq 121 140) -- -noreset ||
  { echo "70-xvfb: could not start Xvfb" >&2; cat "$work/xvfb.log" >&2; exit 1; }
unset WAYLAND_DISPLAY ZUMBALO_HEADLESS

echo "--- Xvfb tests on $DISPLAY"
timeout 300 python3 tests/xvfb/xvfbtest.py --program "$program" --resources resources --work "$work"
