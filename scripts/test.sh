#!/usr/bin/env bash
# Builds everything and runs every test: the unit and scenario tests (debug, warnings fatal),
# the same under ASan+UBSan, then each extra stage in scripts/stages/ (fuzzing, ThreadSanitizer,
# the Windows executable under Wine, the real window under Xvfb).
# Fails as soon as one step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh all

jobs=$(nproc)
run_preset() {
  local preset=$1
  echo "=== $preset: configure, build, test ==="
  cmake --preset "$preset" -DZUMBALO_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

run_preset default
run_preset asan

for stage in scripts/stages/*.sh; do
  [ -e "$stage" ] || continue
  echo "=== stage $(basename "$stage") ==="
  bash "$stage"
done
echo "=== all tests passed ==="
