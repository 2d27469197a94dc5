#!/usr/bin/env python3
"""Randomized differential comparison of our replayer with openmpt123, one effect family at a time.

Writes COUNT random modules per family with `xmtests --random SEED COUNT DIR FAMILY...`, renders
each with xmrender and openmpt123 and compares them as compare.py does (RMS envelope correlation,
loudness, length); besides, a mean zero-crossing deviation above 5% of the reference counts as a
pitch fault. Prints a line for each module beyond the limits and a summary per family; the
modules and renders stay in --work for a look at the ones that differ.

Usage: random.py --xmrender PATH --xmtests PATH [--seed N] [--count N] [--work DIR] [FAMILY...]
Exit 1 when any module is beyond the limits.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402

MAX_PITCH_DEVIATION = 0.05


def pitch_deviation(work, name):
    ours = compare.read_wav(os.path.join(work, name + ".ours.wav"))
    ref = compare.read_wav(os.path.join(work, name + ".wav"))
    frames = min(len(ours), len(ref)) // 2
    a, b = compare.zero_crossings(ours, frames), compare.zero_crossings(ref, frames)
    total = sum(b)
    return sum(abs(x - y) for x, y in zip(a, b)) / total if total else 0.0


def check(module, xmrender, work):
    row = compare.compare(module, xmrender, work)
    if "error" not in row:
        row["pitch_dev"] = pitch_deviation(work, row["module"])
        row["ok"] = row["ok"] and row["pitch_dev"] <= MAX_PITCH_DEVIATION
    return row


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--xmrender", required=True)
    ap.add_argument("--xmtests", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--work")
    ap.add_argument("families", nargs="*")
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="xmrandom.")
    modules_dir = os.path.join(work, "modules")
    renders = os.path.join(work, "renders")
    os.makedirs(modules_dir, exist_ok=True)
    os.makedirs(renders, exist_ok=True)
    subprocess.run([args.xmtests, "--random", str(args.seed), str(args.count), modules_dir] + args.families,
                   check=True)
    modules = sorted(os.path.join(modules_dir, f) for f in os.listdir(modules_dir) if f.endswith(".xm"))
    per_family = {}
    failed = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        for r in pool.map(check, modules, [args.xmrender] * len(modules), [renders] * len(modules)):
            family = r["module"].split("_", 1)[0]
            stats = per_family.setdefault(family, [0, 0])
            stats[0] += 1
            if r.get("ok"):
                continue
            stats[1] += 1
            failed += 1
            if "error" in r:
                print(f"{r['module']}: {r['error']}", flush=True)
            else:
                print(f"{r['module']}: corr {r['corr']:.4f} loud {r['loud']:+.2f} dB "
                      f"len {r['ours_s']:.3f}/{r['ref_s']:.3f} s pitch dev {r['pitch_dev']:.3f}", flush=True)
    for family, (n, bad) in sorted(per_family.items()):
        print(f"{family}: {n - bad}/{n} within limits")
    print(f"modules and renders in {work}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
