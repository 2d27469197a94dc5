#!/usr/bin/env bash
# Render time of 60 s of each tune, to a 16-bit stereo 44,100 Hz WAV file, by our xmrender and by
# openmpt123 with linear interpolation, in the same run (best of seven each).
# Usage: bench/sound_vs_openmpt.sh [BUILD_DIR]   (a release tree with xmrender built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
xmrender=$build/tools/xmrender/xmrender
[ -x "$xmrender" ] || { echo "build xmrender first: cmake --build $build --target xmrender" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() { # best wall time in seconds of seven runs of the command
  python3 - "$@" <<'PY'
import subprocess, sys, time
times = []
for _ in range(7):
    t = time.perf_counter()
    subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - t)
print(f"{min(times):.3f}")
PY
}

printf '| tune | xmrender (s) | openmpt123 (s) | ratio |\n|---|---:|---:|---:|\n'
for tune in resources/tunes/*.xm; do
  name=$(basename "$tune")
  cp "$tune" "$work/$name"
  ours=$(best "$xmrender" "$tune" "$work/ours.wav" 60)
  ref=$(best openmpt123 --quiet --render --force --samplerate 44100 --channels 2 --no-float --dither 0 \
        --filter 2 --ramping 0 --end-time 60 --ctl play.at_end=continue "$work/$name")
  printf '| %s | %s | %s | %.1f× |\n' "$name" "$ours" "$ref" "$(python3 -c "print($ref / $ours)")"
done
