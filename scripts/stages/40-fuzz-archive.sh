#!/usr/bin/env bash
# Fuzzes ExtractEntry and the one-pass walk for a bounded time (libFuzzer, clang, ASan+UBSan, leak
# detection on), the walk checked against ExtractEntry entry by entry and both
# decoding loops compared on every input. Seeds are small archives made by our own packer. A
# crash, a sanitizer report, a leak, a disagreement between the loops, an input slower than the
# timeout or one that runs out of memory fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/jobs.sh
root=$PWD
seconds=${ARCHIVE_FUZZ_SECONDS:-60}
build=build/fuzz

echo "--- fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target archive_fuzz archive_seeds

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/seeds"
"$root/$build/fuzz/archive_seeds" "$work/seeds"

echo "--- fuzzing archive_fuzz for $seconds s"
cd "$work"
set +e
"$root/$build/fuzz/archive_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -detect_leaks=1 -print_final_stats=1 corpus seeds >fuzz.log 2>&1
status=$?
set -e
tail -n 12 fuzz.log
if ls crash-* leak-* timeout-* oom-* slow-unit-* >/dev/null 2>&1; then
  echo "40-fuzz-archive: failing inputs found: $(ls crash-* leak-* timeout-* oom-* slow-unit-* 2>/dev/null)" >&2
  grep -m 20 -E "ERROR|SUMMARY|deadly|timeout|leak" fuzz.log >&2 || true
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "40-fuzz-archive: the fuzzer exited with status $status" >&2
  grep -m 20 -E "ERROR|SUMMARY|deadly" fuzz.log >&2 || true
  exit "$status"
fi
echo "40-fuzz-archive: no failures"
