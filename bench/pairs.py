"""Whole-process CPU time (user + system) and peak memory of two commands, run in turn.

The machine is shared, so the two sides of a comparison are timed alternately, pair after pair,
and judged by the median of the per-pair ratios rather than by totals.
"""
import os
import statistics
import subprocess
import sys


def run(argv, out=os.devnull):
    """CPU seconds and peak resident set (MiB) of one run of argv, its standard output to out."""
    with open(out, "wb") as f:
        p = subprocess.Popen(argv, stdout=f, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def paired(ours, peer, pairs, ours_out=os.devnull, peer_out=os.devnull):
    """Median CPU seconds of each side, the median per-pair ratio ours / peer, and our peak MiB."""
    run(ours, ours_out), run(peer, peer_out)  # warm-up: files cached, code paged in
    a, b, peak = [], [], 0.0
    for _ in range(pairs):
        t, m = run(ours, ours_out)
        a.append(t)
        peak = max(peak, m)
        b.append(run(peer, peer_out)[0])
    return statistics.median(a), statistics.median(b), statistics.median(x / y for x, y in zip(a, b)), peak


def same_bytes(path, *others):
    """Stops the bench when any of others differs from path."""
    with open(path, "rb") as f:
        original = f.read()
    for other in others:
        with open(other, "rb") as f:
            if f.read() != original:
                sys.exit(f"{other} differs from {path}")
