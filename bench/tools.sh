# Sourced by the whole-process benchmarks: bench_tools BUILD PEER... sets rar20 and inputs to the
# tree's rar20 and packer_inputs and stops when they or the peer commands are missing.
bench_tools() {
  local build=$1 tool
  shift
  rar20=$(realpath "$build")/tools/rar20/rar20
  inputs=$(realpath "$build")/bench/packer_inputs
  for tool in "$rar20" "$inputs"; do
    [ -x "$tool" ] || { echo "build $(basename "$tool") first: cmake --build $build --target $(basename "$tool")" >&2; exit 1; }
  done
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool not found (scripts/install-deps.sh test)" >&2; exit 1; }
  done
}
