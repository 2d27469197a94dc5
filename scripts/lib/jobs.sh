# Sourced by the build scripts: jobs is the number of parallel build and test jobs, JOBS when set,
# otherwise the processor count up to 8 (the machines are shared).
jobs=${JOBS:-$(nproc)}
if [ -z "${JOBS:-}" ] && [ "$jobs" -gt 8 ]; then jobs=8; fi
