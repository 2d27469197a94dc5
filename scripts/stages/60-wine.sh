#!/usr/bin/env bash
# The 32-bit Windows executable under Wine on an Xvfb screen: builds the win32 preset, prepares a
# fresh Wine prefix with one wineserver kept alive for the whole run, an ALSA configuration whose
# default PCM is the null plugin (so waveOut opens without hardware), and runs tests/wine/winetest.py.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. scripts/lib/jobs.sh
. scripts/lib/xvfb.sh

require_tools 60-wine wine wineboot wineserver Xvfb xdotool xwininfo import file ninja python3 i686-w64-mingw32-gcc-posix

echo "--- win32 build"
cmake --preset win32 -DZUMBALO_WERROR=ON >/dev/null
cmake --build --preset win32 -j "$jobs"
exe=$root/build/win32/app/zumbalo.exe
[ -f "$exe" ] || { echo "60-wine: $exe was not built" >&2; exit 1; }
ls -l "$exe"
file "$exe" | grep -q 'PE32 executable (GUI) Intel 80386' || { echo "60-wine: $exe is not a 32-bit GUI executable" >&2; file "$exe" >&2; exit 1; }
file "$exe"

# The rip comparison needs the native program and the archive tool: the debug tree, which the
# first stage has built already.
native=build/debug
echo "--- native build for the rip comparison"
cmake --preset default -DZUMBALO_WERROR=ON >/dev/null
cmake --build --preset default -j "$jobs" --target zumbalo rar20

work=$(mktemp -d)
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own; another stage may be using :97 at the same time.
xvfb_start "$work/xvfb.log" 1024x768x24 $(seq 98 120) ||
  { echo "60-wine: could not start Xvfb" >&2; cat "$work/xvfb.log" >&2; exit 1; }

mkdir -p "$work/home"
printf 'pcm.!default {\n  type null\n}\n' >"$work/home/.asoundrc"
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all
unset ALSA_CONFIG_PATH
# No Mono or Gecko installer dialogs on a fresh prefix; sound through ALSA only, so the null
# device decides, not whatever sound server the machine runs.
export WINEDLLOVERRIDES="mscoree,mshtml=;winepulse.drv=d"
unset WAYLAND_DISPLAY

echo "--- Wine prefix on $DISPLAY"
# One server, kept alive, serves every Wine process of the run. It needs the prefix folder to exist,
# and must be started before wineboot: a second server cannot be made persistent later.
mkdir -p "$WINEPREFIX"
wineserver -p
started=$(date +%s)
# Into a file, not a pipe: the Wine processes it leaves running would hold a pipe open.
timeout 180 wineboot -i >"$work/wineboot.log" 2>&1 || true
[ -d "$WINEPREFIX/drive_c/windows/system32" ] || { echo "60-wine: wineboot did not make the prefix" >&2; cat "$work/wineboot.log" >&2; exit 1; }
echo "wineboot took $(( $(date +%s) - started )) s"
# With no window manager nobody sends WM_TAKE_FOCUS, so let Wine follow the X input focus:
# that is how the tests activate and deactivate the window.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /t REG_SZ /d N /f >/dev/null

i686-w64-mingw32-gcc-posix -std=c11 -O2 -Wall -Wextra -Werror -s -static \
  tests/wine/wininfo.c -o "$work/wininfo.exe" -lgdi32

echo "--- Wine tests"
timeout 600 python3 tests/wine/winetest.py --exe "$exe" --native "$native/app/zumbalo" \
  --rar20 "$native/tools/rar20/rar20" --archive resources/tunes.rar --resources resources \
  --wininfo "$work/wininfo.exe" --work "$work"
