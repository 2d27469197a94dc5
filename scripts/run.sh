#!/usr/bin/env bash
# Builds the musicdisk alone (release tree, no test libraries needed) and starts it in the folder
# this script was started from, so that `scripts/run.sh -rip` writes the tunes there. Arguments
# are passed on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/jobs.sh"
bash "$root/scripts/install-deps.sh" program
(
  cd "$root"
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs" --target zumbalo >&2
)
exec "$root/build/release/app/zumbalo" "$@"
