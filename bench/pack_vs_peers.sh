#!/usr/bin/env bash
# Whole-process packing of text, binaries and audio (bench/packer_inputs) by `rar20 a` at -m1, -m3
# and -m5, each against the everyday compressor it is set beside: -m1 against gzip -1 (its size
# against gzip -6's), -m3 against gzip -9 and -m5 against xz -6. CPU time (user + system) in pairs
# taken in turn, the median of the per-pair ratios rar20 / peer, rar20's peak memory, and the
# archive's size against the peer's file. Every archive is extracted again and compared.
# Usage: bench/pack_vs_peers.sh [BUILD_DIR] [PAIRS] [MB]   (a tree with rar20 and packer_inputs,
#   e.g. the bench preset's build/bench; PAIRS defaults to 3, MB to 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
pairs=${2:-3}
mb=${3:-20}
. bench/tools.sh
bench_tools "$build" gzip xz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '| input | level | rar20 a (s) | peer | peer (s) | time ratio | rar20 size | size against | size ratio | peak MiB |\n'
printf '|---|---|---:|---|---:|---:|---:|---|---:|---:|\n'
for kind in text binary audio; do
  (cd "$work" && "$inputs" "$kind" "$mb" "$kind")
  PYTHONPATH=bench python3 - "$pairs" "$kind" "$rar20" "$work" <<'PY'
import os, subprocess, sys
from pairs import paired, run, same_bytes
pairs, kind, rar20, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
src = f"{work}/{kind}"
def size_of(argv):
    out = f"{work}/peer.out"
    run(argv, out)
    return os.path.getsize(out)
# level, timed peer, the peer whose size is the bar
for level, peer, sized in (("-m1", ["gzip", "-1"], ["gzip", "-6"]),
                           ("-m3", ["gzip", "-9"], ["gzip", "-9"]),
                           ("-m5", ["xz", "-6"], ["xz", "-6"])):
    archive = f"{work}/{kind}{level}.rar"
    ours = ["sh", "-c", f'rm -f "{archive}" && exec "{rar20}" a {level} "{archive}" "{kind}"']
    peer_argv = peer + ["-c", src]
    os.chdir(work)
    a, b, ratio, peak = paired(ours, peer_argv, pairs)
    bar = size_of(sized + ["-c", src])
    ours_size = os.path.getsize(archive)
    run([rar20, "x", archive, kind, f"{src}.back"])
    same_bytes(src, f"{src}.back")
    os.remove(f"{src}.back")
    print(f"| {kind} | {level} | {a:.2f} | {' '.join(peer)} | {b:.2f} | {ratio:.2f} | {ours_size:,} | "
          f"{' '.join(sized)} {bar:,} | {ours_size / bar:.3f} | {peak:.1f} |", flush=True)
PY
done
