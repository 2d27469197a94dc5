#!/usr/bin/env bash
# ThreadSanitizer: builds the tsan preset and runs the sound layer's thread test, in which the
# program's calls hammer the layer while an output thread mixes (the null output pulled by a test
# thread, and SDL's dummy driver). Any data race reported by TSan fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/jobs.sh

echo "--- tsan build"
cmake --preset tsan -DZUMBALO_WERROR=ON >/dev/null
cmake --build --preset tsan -j "$jobs" --target sound_thread_tests

echo "--- sound layer under ThreadSanitizer"
# halt_on_error: the first report ends the run with a failure status.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" timeout 600 build/tsan/tests/sound_thread_tests
