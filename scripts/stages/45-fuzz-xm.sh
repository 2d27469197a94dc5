#!/usr/bin/env bash
# Fuzzes the XM loader and a short render for a bounded time (libFuzzer, clang, ASan+UBSan):
# seeds are the five tunes, the effect-family test modules, and the same modules in the older
# layouts, with odd header sizes and cut short (xm_seeds). A crash, a sanitizer report, a leak
# or a slow input (timeout) fails the stage; failing inputs are kept in build/fuzz/xm-failures.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/jobs.sh
root=$PWD
seconds=${XM_FUZZ_SECONDS:-45}

echo "--- fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target xm_fuzz xmtests xm_seeds

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/seeds"
cp resources/tunes/*.xm "$work/seeds/"
build/fuzz/tools/xmtests/xmtests "$work/seeds"
build/fuzz/fuzz/xm_seeds "$work/seeds"

echo "--- fuzzing xm_fuzz for $seconds s"
status=0
# -timeout: one input may take at most 10 s; -rss_limit_mb bounds memory; leaks are detected.
(cd "$work" && "$root/build/fuzz/fuzz/xm_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=262144 -print_final_stats=1 corpus seeds >fuzz.log 2>&1) || status=$?
tail -n 25 "$work/fuzz.log"
failures=$(cd "$work" && ls crash-* leak-* timeout-* oom-* slow-unit-* 2>/dev/null || true)
if [ "$status" -ne 0 ] || [ -n "$failures" ]; then
  mkdir -p build/fuzz/xm-failures
  for f in $failures; do cp "$work/$f" build/fuzz/xm-failures/; done
  grep -m 3 -E 'ERROR|runtime error|SUMMARY' "$work/fuzz.log" >&2 || true
  echo "45-fuzz-xm: failed (status $status); inputs kept in build/fuzz/xm-failures: ${failures:-none}" >&2
  exit 1
fi
echo "45-fuzz-xm: no failure in $seconds s"
