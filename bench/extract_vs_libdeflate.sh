#!/usr/bin/env bash
# Whole-process extraction of 20 MiB of text, binaries and audio (bench/packer_inputs), packed by
# rar20 at -m3, against libdeflate-gunzip -c of the same bytes packed by gzip -9: the CPU time
# (user + system) of each process, measured in pairs taken in turn, and the median of the
# per-pair ratios rar20 / libdeflate (below 1.0: rar20 is faster).
# Usage: bench/extract_vs_libdeflate.sh [BUILD_DIR] [PAIRS]   (a tree with rar20 and packer_inputs,
#   e.g. the bench preset's build/bench; PAIRS defaults to 11)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
pairs=${2:-11}
. bench/tools.sh
bench_tools "$build" gzip libdeflate-gunzip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '| input | rar20 x (ms) | libdeflate-gunzip -c (ms) | ratio | pairs |\n|---|---:|---:|---:|---:|\n'
for kind in text binary audio; do
  (cd "$work" && "$inputs" "$kind" 20 "$kind" && "$rar20" a -m3 "$kind.rar" "$kind" >/dev/null &&
    gzip -9 -c "$kind" >"$kind.gz")
  PYTHONPATH=bench python3 - "$pairs" "$kind" "$rar20" "$work" <<'PY'
import os, sys
from pairs import paired, same_bytes
pairs, kind, rar20, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
ours = [rar20, "x", f"{work}/{kind}.rar", kind, f"{work}/{kind}.out"]
peer = ["libdeflate-gunzip", "-c", f"{work}/{kind}.gz"]
a, b, ratio, _ = paired(ours, peer, pairs, peer_out=f"{work}/{kind}.peer")
same_bytes(f"{work}/{kind}", f"{work}/{kind}.out", f"{work}/{kind}.peer")
print(f"| {kind} | {a * 1e3:.1f} | {b * 1e3:.1f} | {ratio:.2f} | {pairs} |")
PY
done
