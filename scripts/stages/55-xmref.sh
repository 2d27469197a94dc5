#!/usr/bin/env bash
# Reference comparison: renders the five tunes, the effect-family test modules and the modules
# other people wrote (../shared/xm-real/, when that folder is there) with our replayer (xmrender)
# and with openmpt123, and compares per-20-ms RMS envelopes (correlation at least 0.98, loudness
# within 1 dB, the same length). Prints the table of figures per module.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/jobs.sh

command -v openmpt123 >/dev/null || { echo "55-xmref: openmpt123 is missing (scripts/install-deps.sh test)" >&2; exit 1; }
build=build/release
echo "--- build (release)"
cmake --preset release -DZUMBALO_WERROR=ON >/dev/null
cmake --build --preset release -j "$jobs" --target xmrender xmtests

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/modules" "$work/renders"
"$build/tools/xmtests/xmtests" "$work/modules"

real=()
if [ -d ../shared/xm-real ]; then
  real=(../shared/xm-real/*.xm)
else
  echo "--- ../shared/xm-real is not there: the modules other people wrote are skipped"
fi

echo "--- comparison with openmpt123 $(openmpt123 --version 2>&1 | head -n 1)"
python3 tests/xmref/compare.py --xmrender "$build/tools/xmrender/xmrender" --work "$work/renders" \
  --table "$build/xmref-table.md" --known tests/xmref/known-differences.txt \
  resources/tunes/*.xm "$work"/modules/*.xm "${real[@]}"
