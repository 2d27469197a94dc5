#!/usr/bin/env python3
"""Compares renders of XM modules by our replayer (xmrender) with openmpt123's.

For every module: renders it with both players (16-bit stereo 44,100 Hz, linear interpolation,
no dither, play once and stop at the song's end), then compares per-20-ms-window RMS envelopes
of the left and right mix (windows below -60 dBFS count as silence): the correlation of the
linear RMS sequences, the loudness difference of the whole render, the mean window difference
in dB and the song length. openmpt123 is given a
copy that carries FastTracker 2's tracker name, so that it mixes with FT2's square-root pan law
and 5 ms quick ramps, as our replayer does. It renders subsong 0 only: by default it would go on
with the orders a jump skipped as further subsongs, which FT2 never plays.

A zero-crossing correlation per window of the left channel is reported as a coarse check of
pitch, which RMS envelopes cannot see; it is not a limit.

Usage: compare.py --xmrender PATH [--work DIR] [--table FILE] [--known FILE] MODULE.xm...
Exit 1 when a module falls short of a limit (correlation 0.98, loudness 1 dB, equal length), or
does not render at all. Modules named in the --known file (one file name per line, '#' starts a
comment) are still compared and shown, as "known", but do not fail the run; those marked
"left=right" after the name fail it unless our render's two channels agree (correlation 0.98).
"""
import argparse
import concurrent.futures
import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

RATE = 44100
WINDOW = RATE // 50  # 20 ms
MIN_CORRELATION = 0.98
MAX_LOUDNESS_DB = 1.0
# Windows quieter than -60 dBFS count as silence: two renders that both cancel to a few LSB of
# rounding noise are the same, not uncorrelated.
SILENCE = 0.001
FT2_TRACKER = b"FastTracker v2.00   "


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 2 or w.getsampwidth() != 2 or w.getframerate() != RATE:
            raise SystemExit(f"{path}: not 16-bit stereo {RATE} Hz")
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    return data


def envelopes(pcm, frames):
    """Per-window RMS (linear, full scale 1.0) of the left and right channels."""
    out = ([], [])
    for start in range(0, frames, WINDOW):
        end = min(start + WINDOW, frames)
        for ch in (0, 1):
            seg = pcm[2 * start + ch:2 * end:2]
            s = sum(v * v for v in seg)
            out[ch].append(max(SILENCE, math.sqrt(s / max(1, len(seg))) / 32768.0))
    return out


def correlation(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return 1.0
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    if saa == 0 or sbb == 0:
        return 1.0 if saa == sbb else 0.0
    return sab / math.sqrt(saa * sbb)


def zero_crossings(pcm, frames):
    """Per-window sign changes of the left channel: a coarse pitch trace, reported only."""
    out = []
    for start in range(0, frames - WINDOW + 1, WINDOW):
        seg = pcm[2 * start:2 * (start + WINDOW):2]
        out.append(sum(1 for a, b in zip(seg, seg[1:]) if (a < 0) != (b < 0)))
    return out


def level_db(env):
    power = sum(v * v for v in env) / max(1, len(env))
    return 10 * math.log10(power + 1e-18)


def mean_window_db(test, ref):
    diffs = [abs(20 * math.log10(t / r)) for t, r in zip(test, ref) if r > SILENCE]
    return sum(diffs) / len(diffs) if diffs else 0.0


def sample_bytes(data, header):
    """Bytes of sample data that a sample header announces: 4-bit ADPCM (ModPlug's mark 0xAD in
    the reserved byte) takes a 16-byte table and half a byte per frame."""
    length = int.from_bytes(data[header:header + 4], "little")
    if data[header + 17:header + 18] == b"\xad" and not data[header + 14] & 0x30:
        return 16 + (length + 1) // 2
    return length


def xm_layout(data):
    """The instruments a version 0x0104 module holds whole: their offsets and where the last of
    them ends, and whether the file holds all it announces (else it is cut short). ([], 0, False)
    for another version or a file cut before its instruments."""
    u16 = lambda at: int.from_bytes(data[at:at + 2], "little")
    u32 = lambda at: int.from_bytes(data[at:at + 4], "little")
    if len(data) < 80 or u16(58) != 0x0104:
        return [], 0, False
    pos = 60 + u32(60)
    for _ in range(u16(70)):
        if pos + 9 > len(data):
            return [], 0, False
        pos += u32(pos) + u16(pos + 7)
    instruments = []
    for _ in range(u16(72)):
        at = pos
        if at + 29 > len(data):
            return instruments, at, False
        size, samples = u32(at), u16(at + 27)
        pos = at + size
        if samples:
            header = u32(at + 29) if at + 33 <= len(data) else 0
            if pos + samples * header > len(data):
                return instruments, at, False
            pos += samples * header + sum(sample_bytes(data, pos + k * header) for k in range(samples))
        if pos > len(data):
            return instruments, at, False
        instruments.append(at)
    return instruments, pos, True


def empty_instrument(name):
    """An instrument without samples as FT2 saves it: header size 33, type 0, no samples, and the
    sample header size 40."""
    return (33).to_bytes(4, "little") + name + b"\0" + bytes(2) + (40).to_bytes(4, "little")


def ft2_copy(src, dst):
    """A copy that openmpt123 plays as FastTracker 2 would play the file. libopenmpt guesses the
    tracker that saved a file from details FT2 never reads, and then mixes by that tracker's
    rules: so the copy gets FT2's tracker name, no zero bytes in the song name, an instrument type
    byte of 0, an instrument without samples in the 33-byte header FT2 writes for it (a 29- or
    263-byte one is another tracker's), the header's full 256-entry order list, and nothing after
    the samples (another tracker's extension blocks, mix levels among them). In a file cut short,
    the instruments it does not hold whole are written as empty ones, which is what FT2 makes of
    them."""
    data = bytearray(open(src, "rb").read())
    data[38:58] = FT2_TRACKER
    data[17:37] = bytes(b if b else 0x20 for b in data[17:37])
    instruments, end, whole = xm_layout(data)
    if not instruments and not whole:
        open(dst, "wb").write(data)
        return
    count = int.from_bytes(data[72:74], "little")
    body = data[:instruments[0]] if instruments else data[:end]
    for at, next_at in zip(instruments, instruments[1:] + [end]):
        if int.from_bytes(data[at + 27:at + 29], "little"):
            body += data[at:at + 26] + b"\0" + data[at + 27:next_at]
        else:
            body += empty_instrument(data[at + 4:at + 26])
    if not whole:
        body += empty_instrument(bytes(22)) * (count - len(instruments))
    data = body
    header = int.from_bytes(data[60:64], "little")
    if header < 276:
        data[60:64] = (276).to_bytes(4, "little")
        data[60 + header:60 + header] = bytes(276 - header)
    open(dst, "wb").write(data)


def compare(module, xmrender, work):
    name = os.path.basename(module)
    ours = os.path.join(work, name + ".ours.wav")
    rendered = subprocess.run([xmrender, module, ours], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    if rendered.returncode != 0:
        return {"module": name, "error": rendered.stderr.strip() or f"exit {rendered.returncode}"}
    ref_xm = os.path.join(work, name)
    ft2_copy(module, ref_xm)
    made = subprocess.run(["openmpt123", "--quiet", "--render", "--force", "--samplerate", str(RATE),
                           "--channels", "2", "--no-float", "--dither", "0", "--filter", "2",
                           "--ramping", "0", "--stereo", "100", "--gain", "0", "--repeat", "0", "--subsong", "0",
                           "--ctl", "play.at_end=stop", ref_xm],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # openmpt123 refuses some damaged files that FT2 loads, or leaves a WAV with no readable data.
    try:
        ref_pcm = read_wav(ref_xm + ".wav")
    except (OSError, EOFError, RuntimeError, wave.Error):
        return {"module": name, "error": f"openmpt123 left no readable render (exit {made.returncode})"}
    test_pcm = read_wav(ours)
    test_frames, ref_frames = len(test_pcm) // 2, len(ref_pcm) // 2
    frames = min(test_frames, ref_frames)
    te, re_ = envelopes(test_pcm, frames), envelopes(ref_pcm, frames)
    row = {"module": name, "ours_s": test_frames / RATE, "ref_s": ref_frames / RATE}
    corr = [correlation(te[c], re_[c]) for c in (0, 1)]
    loud = [level_db(te[c]) - level_db(re_[c]) for c in (0, 1)]
    mdb = [mean_window_db(te[c], re_[c]) for c in (0, 1)]
    row["corr"] = min(corr)
    row["loud"] = max(loud, key=abs)
    row["mean_db"] = max(mdb)
    row["pitch"] = correlation(zero_crossings(test_pcm, frames), zero_crossings(ref_pcm, frames))
    row["ours_lr"] = correlation(te[0], te[1])
    row["ok"] = (row["corr"] >= MIN_CORRELATION and abs(row["loud"]) <= MAX_LOUDNESS_DB
                 and abs(test_frames - ref_frames) < WINDOW)
    return row


def read_known(path):
    """The names on the known list, and those of them marked left=right: modules built so that
    their two channels sound alike when played as FT2 plays them, which our render must then do."""
    names, symmetric = set(), set()
    if not path:
        return names, symmetric
    with open(path) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if words:
                names.add(words[0])
                if "left=right" in words[1:]:
                    symmetric.add(words[0])
    return names, symmetric


def table_line(r, known):
    verdict = "ok" if r.get("ok") else ("known" if r["module"] in known else "FAIL")
    if "error" in r:
        return f"| {r['module']} | - | - | - | - | - | - | {verdict}: {r['error']} |"
    return (f"| {r['module']} | {r['ours_s']:.3f} | {r['ref_s']:.3f} | {r['corr']:.4f} | "
            f"{r['loud']:+.2f} | {r['mean_db']:.2f} | {r['pitch']:.4f} | {verdict} |")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--xmrender", required=True)
    ap.add_argument("--work")
    ap.add_argument("--table")
    ap.add_argument("--known")
    ap.add_argument("modules", nargs="+")
    args = ap.parse_args()
    known, symmetric = read_known(args.known)
    work = args.work or tempfile.mkdtemp(prefix="xmref.")
    os.makedirs(work, exist_ok=True)
    lines = ["| module | length ours (s) | length openmpt (s) | RMS correlation (min L/R) | "
             "loudness diff (dB) | mean window diff (dB) | zero-crossing correlation | result |",
             "|---|---:|---:|---:|---:|---:|---:|---|"]
    print("\n".join(lines), flush=True)
    passed = failed = 0
    passing = set()
    jobs = min(8, os.cpu_count() or 1)
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
        rows = pool.map(compare, args.modules, [args.xmrender] * len(args.modules),
                        [work] * len(args.modules))
        for r in rows:
            lines.append(table_line(r, known))
            print(lines[-1], flush=True)
            if r.get("ok"):
                passed += 1
                passing.add(r["module"])
            elif r["module"] not in known:
                failed += 1
            elif r["module"] in symmetric and r.get("ours_lr", 0.0) < MIN_CORRELATION:
                print(f"{r['module']}: its two channels should sound alike, but ours correlate "
                      f"{r.get('ours_lr', 0.0):.4f}", flush=True)
                failed += 1
    if args.table:
        with open(args.table, "w") as f:
            f.write("\n".join(lines) + "\n")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    stale = sorted(known & {os.path.basename(m) for m in args.modules} & passing)
    if stale:
        print("listed as known but within limits now (take them off the list): " + ", ".join(stale))
    print(f"{passed}/{len(args.modules)} modules within limits, {failed} failed"
          f"{f', {len(args.modules) - passed - failed} known to differ' if known else ''}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
