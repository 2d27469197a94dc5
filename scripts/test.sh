#!/usr/bin/env bash
# Runs the stages of scripts/stages/ in order: the unit and scenario tests (debug, warnings fatal),
# the same under ASan+UBSan, fuzzing, ThreadSanitizer, the replayer against openmpt123, the
# Windows executable under Wine and the real window under Xvfb. Each stage's output goes to
# build/logs/STAGE.log; one line per stage gives its result and time, and the totals close.
# Stops at the first failing stage and shows the end of its log.
#
#   scripts/test.sh                 every stage
#   scripts/test.sh asan 60-wine    only these (a stage is named with or without its number)
#   VERBOSE=1 scripts/test.sh       the stages' output on the terminal as well
set -euo pipefail
cd "$(dirname "$0")/.."

# stage_file NAME: the script of the stage called NAME, 60-wine or wine.
stage_file() {
  local name=${1%.sh} file
  for file in scripts/stages/*.sh; do
    local base
    base=$(basename "$file" .sh)
    if [ "$base" = "$name" ] || [ "${base#*-}" = "$name" ]; then echo "$file"; return 0; fi
  done
  return 1
}

stages=()
if [ $# -eq 0 ]; then
  stages=(scripts/stages/*.sh)
else
  for name in "$@"; do
    file=$(stage_file "$name") || { echo "test.sh: no stage $name; the stages are: $(cd scripts/stages && ls *.sh | sed 's/\.sh$//' | tr '\n' ' ')" >&2; exit 2; }
    stages+=("$file")
  done
fi

bash scripts/install-deps.sh all

mkdir -p build/logs
# note LOG: the stage's own closing word: CTest's tally, or a line the stage signs with its name.
note() {
  grep -E "tests passed|^\[  PASSED  \]|modules within limits|^[0-9]+-[a-z0-9-]+: " "$1" | tail -n 1 || true
}

started=$(date +%s)
passed=0
for stage in "${stages[@]}"; do
  name=$(basename "$stage" .sh)
  log=build/logs/$name.log
  stage_start=$(date +%s)
  status=0
  if [ -n "${VERBOSE:-}" ]; then
    bash "$stage" 2>&1 | tee "$log" || status=$?
  else
    bash "$stage" >"$log" 2>&1 || status=$?
  fi
  seconds=$(( $(date +%s) - stage_start ))
  if [ "$status" -ne 0 ]; then
    printf '%-18s FAILED after %4d s   (log: %s)\n' "$name" "$seconds" "$log"
    tail -n 40 "$log" | sed 's/^/    /'
    printf 'test.sh: %d of %d stages passed, %s failed, %d s in all\n' "$passed" "${#stages[@]}" "$name" $(( $(date +%s) - started ))
    exit 1
  fi
  passed=$((passed + 1))
  printf '%-18s passed in %4d s   %s\n' "$name" "$seconds" "$(note "$log")"
done
printf 'test.sh: all %d stages passed in %d s\n' "$passed" $(( $(date +%s) - started ))
