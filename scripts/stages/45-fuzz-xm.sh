#!/usr/bin/env bash
# Fuzzes the XM loader and a short render for a bounded time (libFuzzer, clang, ASan+UBSan):
# seeds are the five tunes and the effect-family test modules. A crash, a sanitizer report, a
# leak or a slow input (timeout) fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${XM_FUZZ_SECONDS:-45}

echo "--- fuzz build"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target xm_fuzz xmtests

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/seeds"
cp resources/tunes/*.xm "$work/seeds/"
build/fuzz/tools/xmtests/xmtests "$work/seeds"

echo "--- fuzzing xm_fuzz for $seconds s"
cd "$work"
# -timeout: one input may take at most 10 s; -rss_limit_mb bounds memory; leaks are detected.
"$OLDPWD/build/fuzz/fuzz/xm_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=262144 -print_final_stats=1 corpus seeds 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
if ls crash-* leak-* timeout-* oom-* >/dev/null 2>&1; then
  echo "45-fuzz-xm: failing inputs found: $(ls crash-* leak-* timeout-* oom-* 2>/dev/null)" >&2
  exit 1
fi
exit "$status"
