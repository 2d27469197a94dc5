# Sourced by the scripts that put the program on an Xvfb screen of their own (the Wine and Xvfb
# stages, the screenshot script). Expects bash with set -euo pipefail, like its callers.

# require_tools WHO TOOL...: fails, naming WHO, when a tool is not on PATH.
require_tools() {
  local who=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$who: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
  done
}

# stop_pid PID: ends a background child of this shell and reaps it; nothing for an empty PID.
stop_pid() {
  if [ -n "$1" ]; then kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; fi
}

xvfb_pid=

# xvfb_start LOG SCREEN N... [-- OPTION...]: starts Xvfb with a screen of SCREEN (WxHxD) on the
# first display :N that nobody holds and that comes up, with the extra Xvfb options, its output
# in LOG. Exports DISPLAY and sets xvfb_pid; returns 1 when no display came up. Other stages may
# run at the same time, so each caller gives a range of its own.
xvfb_start() {
  local log=$1 screen=$2 n
  local displays=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do displays+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  for n in "${displays[@]}"; do
    [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
    Xvfb ":$n" -screen 0 "$screen" -nolisten tcp "$@" >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      if DISPLAY=:$n xwininfo -root >/dev/null 2>&1; then export DISPLAY=:$n; return 0; fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    xvfb_stop
  done
  return 1
}

xvfb_stop() {
  stop_pid "$xvfb_pid"
  xvfb_pid=
}
