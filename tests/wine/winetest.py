#!/usr/bin/env python3
"""The Windows executable under Wine and Xvfb, driven from outside like a user would.

Expects the environment that scripts/stages/60-wine.sh prepares: DISPLAY on an Xvfb screen,
WINEPREFIX with a running wineserver, HOME holding an ALSA configuration whose default PCM is
the null plugin. Every wait has a timeout; the first failed check ends that test, the others
still run, and the exit status is 1 when any failed.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import time

TITLE = "- zumbalo -"
CLASS = "disk"
FACE_W, FACE_H = 442, 392
TICKER_BAND = (36, 367, 260, 384)
# Head rectangles and titles of the five tunes, and the three button areas.
TUNES = [
    ((66, 218, 105, 263), "brm-zidr.xm", "zaffa is drawing"),
    ((86, 108, 137, 175), "brm-kibd.xm", "kobb is building"),
    ((114, 17, 188, 85), "brm-vimb.xm", "vilmar is motorbiking"),
    ((277, 105, 339, 171), "brm-ditr.xm", "drumel is tracking"),
    ((335, 234, 387, 302), "brm-pids.xm", "pixo is doing something"),
]
BUTTONS = [(102, 324, 131, 366), (83, 343, 100, 362), (65, 347, 81, 364)]
WS_POPUP = 0x80000000
WS_FRAME_BITS = 0x00C00000 | 0x00800000 | 0x00400000 | 0x00040000 | 0x00080000  # caption, border, dlgframe, thickframe, sysmenu


class Failure(Exception):
    pass


skipped = []


def loud(message):
    skipped.append(message)
    bar = "!" * 78
    print(f"{bar}\n!! {message}\n{bar}", flush=True)


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(args, timeout=30, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)


def wait_until(probe, timeout, what, step=0.05):
    """Polls probe() until it returns something true; that value is returned."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(step)


# ---- images and regions -------------------------------------------------------------------

def read_bmp(path):
    """Uncompressed 8, 24 or 32 bit BMP -> (width, height, RGB bytes top-down, palette)."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:2] == b"BM", f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    header = struct.unpack_from("<I", data, 14)[0]
    width, height, _, bpp, compression = struct.unpack_from("<iiHHI", data, 18)
    check(compression in (0, 3) and bpp in (8, 24, 32), f"{path}: unsupported BMP ({bpp} bpp, compression {compression})")
    palette = []
    if bpp == 8:
        colours = struct.unpack_from("<I", data, 46)[0] or 256
        base = 14 + header
        palette = [bytes((data[base + 4 * i + 2], data[base + 4 * i + 1], data[base + 4 * i])) for i in range(colours)]
    top_down = height < 0
    height = abs(height)
    stride = (width * bpp // 8 + 3) & ~3
    out = bytearray(width * height * 3)
    for y in range(height):
        row = offset + stride * (y if top_down else height - 1 - y)
        o = y * width * 3
        if bpp == 8:
            for x in range(width):
                out[o + 3 * x:o + 3 * x + 3] = palette[data[row + x]]
        else:
            step = bpp // 8
            for x in range(width):
                p = row + x * step
                out[o + 3 * x] = data[p + 2]
                out[o + 3 * x + 1] = data[p + 1]
                out[o + 3 * x + 2] = data[p]
    return width, height, bytes(out), palette


def mask_from_rects(rects, width, height):
    mask = bytearray(width * height)
    for left, top, right, bottom in rects:
        left, right = max(left, 0), min(right, width)
        for y in range(max(top, 0), min(bottom, height)):
            if right > left:
                mask[y * width + left:y * width + right] = b"\1" * (right - left)
    return mask


def read_outline(path, width, height):
    """RGNDATA as ExtCreateRegion takes it: 32-byte header, then left/top/right/bottom rects."""
    with open(path, "rb") as f:
        data = f.read()
    size, kind, count, _ = struct.unpack_from("<IIII", data, 0)
    check(size == 32 and kind == 1 and len(data) >= 32 + 16 * count, f"{path}: not a rectangle region")
    rects = [struct.unpack_from("<iiii", data, 32 + 16 * i) for i in range(count)]
    return mask_from_rects(rects, width, height)


def font_colours(path):
    """Every colour a glyph cell's interior can put on the screen."""
    width, height, rgb, _ = read_bmp(path)
    colours = set()
    for y in range(1, min(17, height)):
        for x in range(width):
            if x % 6:
                p = (y * width + x) * 3
                colours.add(rgb[p:p + 3])
    return colours


# ---- the X side ---------------------------------------------------------------------------

def root_size():
    out = run(["xwininfo", "-root"]).stdout
    return int(re.search(r"Width: (\d+)", out).group(1)), int(re.search(r"Height: (\d+)", out).group(1))


def screenshot():
    """The whole screen as RGB bytes, one byte per channel."""
    shot = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True, timeout=30)
    check(shot.returncode == 0, f"import failed: {shot.stderr.decode(errors='replace')}")
    return shot.stdout


def find_x_windows(pattern):
    out = run(["xdotool", "search", "--name", pattern])
    return [int(w) for w in out.stdout.split()]


def x_geometry(xid):
    out = run(["xwininfo", "-id", str(xid)]).stdout
    fields = {}
    for key, name in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"), ("h", "Height")):
        m = re.search(name + r":\s+(-?\d+)", out)
        if not m:
            return None
        fields[key] = int(m.group(1))
    return fields["x"], fields["y"], fields["w"], fields["h"]


def x_title(xid):
    return run(["xdotool", "getwindowname", str(xid)]).stdout.rstrip("\n")


def x_focus(xid):
    """Gives xid the X input focus; Wine turns that into activation of its window."""
    run(["xdotool", "windowfocus", str(xid)])


def x_root_id():
    return int(re.search(r"Window id: (0x[0-9a-f]+)", run(["xwininfo", "-root"]).stdout).group(1), 16)


def pointer(*args):
    out = run(["xdotool", *[str(a) for a in args]])
    check(out.returncode == 0, f"xdotool {' '.join(map(str, args))}: {out.stderr.strip()}")


# ---- the Win32 side, seen from another Wine process -------------------------------------

class Suite:
    def __init__(self, opts):
        self.opts = opts
        self.work = opts.work
        width, height, self.artwork, _ = read_bmp(os.path.join(opts.resources, "artwork.bmp"))
        check((width, height) == (FACE_W, FACE_H), f"artwork is {width} x {height}")
        self.outline = read_outline(os.path.join(opts.resources, "outline.rgn"), FACE_W, FACE_H)
        self.font = font_colours(os.path.join(opts.resources, "font.bmp"))
        self.screen = root_size()
        self.logs = []

    def wininfo(self, cls, title=None):
        args = ["wine", self.opts.wininfo, cls] + ([title] if title is not None else [])
        out = run(args)
        info = {"children": [], "rects": []}
        for line in out.stdout.splitlines():
            key, _, value = line.rstrip("\r").partition(" ")
            if key in ("child", "title"):
                value = re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), value)
            if key == "child":
                info["children"].append(value.partition(" ")[2])
            elif key == "rect":
                info["rects"].append(tuple(int(v) for v in value.split()))
            else:
                info[key] = value
        return info if info.get("found") == "1" else None

    def start(self, args, cwd, env=None):
        log = open(os.path.join(self.work, f"wine-{len(self.logs)}.log"), "w")
        self.logs.append(log)
        return subprocess.Popen(["wine", self.opts.exe, *args], cwd=cwd, env=env or os.environ,
                                stdout=log, stderr=subprocess.STDOUT)

    def fresh_folder(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def dismiss_box(self, caption, text):
        """Waits for the message box, checks its text and presses Enter on it."""
        xid = wait_until(lambda: find_x_windows("^" + re.escape(caption) + "$"), 30, f'the "{caption}" box')[0]
        info = wait_until(lambda: self.wininfo("#32770", caption), 10, f'"{caption}" as a dialog')
        check(text in info["children"], f'"{caption}" box shows {info["children"]}, not "{text}"')
        x_focus(xid)
        wait_until(lambda: self.wininfo("#32770", caption).get("foreground") == "1", 10, f'"{caption}" to be active')
        pointer("key", "Return")

    def finish(self, program, timeout=30):
        try:
            return program.wait(timeout)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            raise Failure(f"the program did not end within {timeout} s")

    # -- screen comparison

    def expected_window(self, baseline, wx, wy):
        """The screen as it must look: artwork inside the outline, the desktop elsewhere."""
        sw, sh = self.screen
        expect = bytearray(baseline)
        for y in range(FACE_H):
            sy = wy + y
            if not 0 <= sy < sh:
                continue
            for x in range(FACE_W):
                sx = wx + x
                if 0 <= sx < sw and self.outline[y * FACE_W + x]:
                    p = (sy * sw + sx) * 3
                    q = (y * FACE_W + x) * 3
                    expect[p:p + 3] = self.artwork[q:q + 3]
        return bytes(expect)

    def screen_mismatches(self, shot, expect, wx, wy, limit=None):
        """Pixels that differ; inside the ticker band on the face, font colours are allowed."""
        sw, sh = self.screen
        row = sw * 3
        bad = []
        for sy in range(sh):
            a, b = shot[sy * row:(sy + 1) * row], expect[sy * row:(sy + 1) * row]
            if a == b:
                continue
            for sx in range(sw):
                if a[3 * sx:3 * sx + 3] == b[3 * sx:3 * sx + 3]:
                    continue
                x, y = sx - wx, sy - wy
                left, top, right, bottom = TICKER_BAND
                if (left <= x < right and top <= y < bottom and self.outline[y * FACE_W + x]
                        and a[3 * sx:3 * sx + 3] in self.font):
                    continue
                bad.append((sx, sy, a[3 * sx:3 * sx + 3].hex(), b[3 * sx:3 * sx + 3].hex()))
                if limit and len(bad) >= limit:
                    return bad
        return bad

    def wait_for_screen(self, expect, wx, wy, timeout, what):
        """Polls screenshots until one matches expect; returns it, or fails with the differences."""
        end = time.monotonic() + timeout
        while True:
            shot = screenshot()
            if not self.screen_mismatches(shot, expect, wx, wy, 1):
                return shot
            if time.monotonic() > end:
                bad = self.screen_mismatches(shot, expect, wx, wy)
                sample = ", ".join(f"({x}, {y}) {got} not {want}" for x, y, got, want in bad[:5])
                raise Failure(f"{what}: {len(bad)} pixels differ after {timeout} s, for instance {sample}")
            time.sleep(0.02)

    def band(self, shot, wx, wy):
        sw = self.screen[0]
        left, top, right, bottom = TICKER_BAND
        return b"".join(shot[((wy + y) * sw + wx + left) * 3:((wy + y) * sw + wx + right) * 3] for y in range(top, bottom))

    # -- the tests

    def test_rip(self):
        names = [name for _, name, _ in TUNES]
        folder = self.fresh_folder("rip-wine")
        program = self.start(["-rip"], folder)
        try:
            wait_until(lambda: find_x_windows("^-- TUNES EXTRACTED --$"), 30, "the rip mode's box")
            check(self.wininfo(CLASS) is None, "rip mode created the main window")
            self.dismiss_box("-- TUNES EXTRACTED --", "Enjoy :)")
        finally:
            status = self.finish(program)
        check(status == 1, f"rip mode ended with status {status}, not 1")
        check(sorted(os.listdir(folder)) == sorted(names), f"rip wrote {sorted(os.listdir(folder))}")

        wine = {name: open(os.path.join(folder, name), "rb").read() for name in names}

        # The references: the archive unpacked by rar20, and the native program's own rip.
        missing = [what for what, path in (("rar20", self.opts.rar20), ("the native zumbalo", self.opts.native),
                                           ("the tune archive", self.opts.archive)) if not os.path.isfile(path)]
        if missing:
            check(not self.opts.require_references, f"rip comparison: {', '.join(missing)} not found")
            loud(f"rip comparison SKIPPED: {', '.join(missing)} not found; only the Wine rip itself was checked")
            return
        packed = self.fresh_folder("rip-rar20")
        for name in names:
            out = run([self.opts.rar20, "x", self.opts.archive, name, os.path.join(packed, name)], timeout=60)
            check(out.returncode == 0, f"rar20 x {name}: {out.stderr.strip()}")
        native = self.fresh_folder("rip-native")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        out = run([self.opts.native, "-rip"], timeout=60, cwd=native, env=env)
        check(out.returncode == 1, f"native rip ended with status {out.returncode}: {out.stderr.strip()}")
        check(sorted(os.listdir(native)) == sorted(names), f"native rip wrote {sorted(os.listdir(native))}")
        for name in names:
            want = open(os.path.join(packed, name), "rb").read()
            got = open(os.path.join(native, name), "rb").read()
            check(len(want) > 0, f"{name} is empty in the archive")
            check(wine[name] == want, f"{name}: Wine rip gives {len(wine[name])} bytes that differ from the archive's {len(want)}")
            check(got == want, f"{name}: native rip gives {len(got)} bytes that differ from the archive's {len(want)}")

    def test_command_line(self):
        """-rip is looked for in the whole command line, program path included, letter case as written."""
        names = sorted(name for _, name, _ in TUNES)
        holder = self.fresh_folder("old-rips")
        exe = os.path.join(holder, "zumbalo.exe")
        shutil.copyfile(self.opts.exe, exe)
        folder = self.fresh_folder("rip-by-path")
        program = subprocess.Popen(["wine", exe], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.dismiss_box("-- TUNES EXTRACTED --", "Enjoy :)")
        finally:
            status = self.finish(program)
        check(status == 1 and sorted(os.listdir(folder)) == names,
              f"started from a folder named old-rips: status {status}, files {sorted(os.listdir(folder))}")

        folder = self.fresh_folder("upper-case")
        program = self.start(["-RIP", "/rip"], folder)
        try:
            wait_until(lambda: find_x_windows("^" + re.escape(TITLE) + "$"), 30, "the main window for -RIP /rip")
            # Closed the way the system closes a program: WM_CLOSE, which the default procedure
            # turns into the window's destruction.
            out = run(["wine", self.opts.wininfo, "--close", CLASS])
            check("closed 1" in out.stdout, f"WM_CLOSE could not be posted: {out.stdout.strip()}")
            status = self.finish(program)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
        check(status == 0 and os.listdir(folder) == [],
              f"-RIP /rip, then WM_CLOSE: status {status}, files {os.listdir(folder)}")

    def test_no_sound(self):
        env = dict(os.environ)
        env["HOME"] = self.fresh_folder("home-silent")
        empty = os.path.join(self.work, "alsa-empty.conf")
        open(empty, "w").close()
        env["ALSA_CONFIG_PATH"] = empty  # no definitions at all, so no default PCM, whatever the machine has
        program = self.start([], self.fresh_folder("run-silent"), env)
        try:
            wait_until(lambda: find_x_windows(r"^Oh my\.\.\.$"), 30, 'the "Oh my..." box')
            check(self.wininfo(CLASS), "the main window is gone while the sound failure is shown")
            self.dismiss_box("Oh my...", "Unable to init BASS")
        finally:
            status = self.finish(program)
        check(status == 1, f"without sound output the program ended with status {status}, not 1")

    def test_window(self):
        baseline = screenshot()
        sw, sh = self.screen
        wx, wy = int((sw - FACE_W) / 2), int((sh - FACE_H) / 2)
        expect = self.expected_window(baseline, wx, wy)
        env = self.tapped_sound("window")
        started = time.monotonic()
        program = self.start([], self.fresh_folder("run-window"), env)
        try:
            xid = wait_until(lambda: find_x_windows("^" + re.escape(TITLE) + "$"), 30, "the main window")[0]
            shot = self.wait_for_screen(expect, wx, wy, 20, "artwork inside the outline, desktop elsewhere")
            print(f"  first painted frame {time.monotonic() - started:.2f} s after start")
            self.report_cpu(program.pid, "idle, before any tune")
            self.check_window(xid, wx, wy)
            self.check_ticker(shot, wx, wy)
            self.check_captions(xid, wx, wy)
            self.report_cpu(program.pid, "while a tune plays")
            self.check_drag(xid, wx, wy, baseline)
            self.set_active(xid, True)
            pointer("key", "Escape")
            status = self.finish(program)
            check(status == 0, f"after Escape the program ended with status {status}, not 0")
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()

    def test_buttons(self):
        """Pause and resume, the information box (which holds the ticker still), the close button."""
        env = self.tapped_sound("buttons")
        sw, sh = self.screen
        wx, wy = int((sw - FACE_W) / 2), int((sh - FACE_H) / 2)
        centre = lambda area: (wx + (area[0] + area[2]) // 2, wy + (area[1] + area[3]) // 2)
        info_area, pause_area, close_area = BUTTONS
        program = self.start([], self.fresh_folder("run-buttons"), env)
        try:
            xid = wait_until(lambda: find_x_windows("^" + re.escape(TITLE) + "$"), 30, "the main window")[0]
            self.set_active(xid, True)
            self.click_on(*centre(TUNES[1][0]))
            wait_until(lambda: any(self.output_bytes()), 10, "sound after the click on tune 1")

            self.click_on(*centre(pause_area))
            self.wait_for_silence("silence after the pause button")
            heard = len(self.output_bytes())
            self.click_on(*centre(pause_area))
            wait_until(lambda: any(self.output_bytes()[heard:]), 10, "sound after the pause button again")

            self.click_on(*centre(info_area))
            box = wait_until(lambda: self.wininfo("#32770", "INFO"), 10, 'the "INFO" box')
            check(box["owner"] == CLASS, f'the "INFO" box is owned by "{box["owner"]}", not the main window')
            texts = [t for t in box["children"] if t.startswith("-=- zumbalo -=-\n")]
            check(texts, f'the "INFO" box shows {box["children"]}')
            lines = texts[0].split("\n")
            check(len(lines) == 14 and lines[5:8] == ["in spite of the arrogant-sounding title,",
                  "take this musicdisc as a respect to", "the greatest dudes in spain"]
                  and lines[10:12] == ["all musics are 4channel XMs", "under 100 kilobytes."],
                  f"information text {lines}")
            # A ticker line moves for two of its five seconds: over six, a running one changes.
            bl, bt, br, bb = (int(v) for v in box["window"].split())
            left, top, right, bottom = TICKER_BAND
            check(br <= wx + left or bl >= wx + right or bb <= wy + top or bt >= wy + bottom,
                  f"the information box at {(bl, bt, br, bb)} covers the ticker")
            first = self.band(screenshot(), wx, wy)
            time.sleep(6)
            check(self.band(screenshot(), wx, wy) == first, "the ticker moved while the information box was open")
            self.dismiss_box("INFO", texts[0])
            check(program.poll() is None and self.wininfo(CLASS), "the program ended with the information box")

            self.set_active(xid, True)
            self.click_on(*centre(close_area))
            status = self.finish(program)
            check(status == 0, f"after the close button the program ended with status {status}, not 0")
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()

    def report_cpu(self, pid, what, seconds=10):
        """Prints the CPU time the program's process (all its threads) took per second of wall time."""
        def cpu():
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
        check(name == "zumbalo.exe", f"process {pid} is {name}, not the program")
        ticks = os.sysconf("SC_CLK_TCK")
        t0, c0 = time.monotonic(), cpu()
        time.sleep(seconds)
        share = (cpu() - c0) / ticks / (time.monotonic() - t0)
        print(f"  CPU share of the program {what}: {100 * share:.1f} % of one core over {seconds} s")

    def check_window(self, xid, wx, wy):
        info = self.wininfo(CLASS)
        check(info is not None, f'no window of class "{CLASS}"')
        check(info["class"] == CLASS and info["title"] == TITLE, f'class "{info["class"]}", title "{info["title"]}"')
        style, exstyle = int(info["style"], 16), int(info["exstyle"], 16)
        check(style & WS_POPUP and not style & WS_FRAME_BITS, f"window style {style:08x} is not a frameless popup")
        check(exstyle == 0, f"extended style {exstyle:08x}")
        box = tuple(int(v) for v in info["window"].split())
        check(box == (wx, wy, wx + FACE_W, wy + FACE_H), f"window at {box}, not centred at ({wx}, {wy})")
        check(mask_from_rects(info["rects"], FACE_W, FACE_H) == self.outline, "the window region is not the outline")
        check(x_geometry(xid) == (wx, wy, FACE_W, FACE_H), f"X window at {x_geometry(xid)}")
        check(x_title(xid) == TITLE, f'X window title "{x_title(xid)}"')

    def check_ticker(self, shot, wx, wy):
        first = self.band(shot, wx, wy)
        # A line rests for three seconds of its five, so a change can take that long to show.
        wait_until(lambda: self.band(screenshot(), wx, wy) != first, 8, "the ticker band to change", step=0.2)

    def set_active(self, xid, active):
        """Wine deactivates its window when the X focus leaves it, so focus it first either way."""
        for target, state in [(xid, "1")] + ([] if active else [(x_root_id(), "0")]):
            x_focus(target)
            wait_until(lambda: (self.wininfo(CLASS) or {}).get("foreground") == state, 10,
                       "the main window to be " + ("active" if state == "1" else "inactive"))

    def window_title_when(self, xid, active):
        """Activates or deactivates the main window and returns its caption then."""
        self.set_active(xid, active)
        time.sleep(0.2)  # the activation message reaches the program at its next pass
        return x_title(xid)

    def click_on(self, x, y):
        pointer("mousemove", x, y)
        pointer("click", "1")

    def tapped_sound(self, name):
        """An environment whose sound goes to the null device, as for every run, through ALSA's
        file plugin, which keeps a copy of the stream: that is how a test hears the program."""
        env = dict(os.environ)
        env["HOME"] = self.fresh_folder("home-" + name)
        self.pcm = os.path.join(self.work, name + ".pcm")
        if os.path.exists(self.pcm):
            os.remove(self.pcm)
        with open(os.path.join(env["HOME"], ".asoundrc"), "w") as f:
            f.write('pcm.!default {\n  type file\n  slave.pcm "null"\n'
                    f'  file "{self.pcm}"\n  format "raw"\n}}\n')
        return env

    def wait_for_silence(self, what, timeout=10):
        """Waits until the stream has gone on for a second with nothing but zeros in it."""
        def quiet():
            start = len(self.output_bytes())
            time.sleep(1)
            new = self.output_bytes()[start:]
            return len(new) > 0 and not any(new)
        wait_until(quiet, timeout, what, step=0)

    def output_bytes(self):
        try:
            with open(self.pcm, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def check_captions(self, xid, wx, wy):
        title = self.window_title_when(xid, False)
        check(title == TITLE, f'inactive before any tune, the caption is "{title}"')
        before = self.output_bytes()
        check(len(before) > 0, "the sound device has been given nothing since the program started")
        check(not any(before), "there was sound before any head was clicked")
        for index in (0, 3):
            (left, top, right, bottom), _, name = TUNES[index]
            self.window_title_when(xid, True)
            heard = len(self.output_bytes())
            self.click_on(wx + (left + right) // 2, wy + (top + bottom) // 2)
            wait_until(lambda: any(self.output_bytes()[heard:]), 10, f"sound after the click on tune {index}")
            want = f"[ {name} ] - {TITLE}"
            self.set_active(xid, False)
            wait_until(lambda: x_title(xid) == want, 10, f'the caption "{want}" (seen "{x_title(xid)}")')
            title = self.window_title_when(xid, True)
            check(title == TITLE, f'active while tune {index} plays, the caption is "{title}"')
        self.last_tune = name

    def empty_spot(self):
        """A point of the face inside the outline and in no area, away from every edge."""
        areas = [r for r, _, _ in TUNES] + BUTTONS
        for y in range(FACE_H // 2, FACE_H - 20, 4):
            for x in range(FACE_W // 2, FACE_W - 20, 4):
                inside = all(self.outline[(y + dy) * FACE_W + x + dx] for dx in (-3, 0, 3) for dy in (-3, 0, 3))
                if inside and not any(l - 3 <= x <= r + 3 and t - 3 <= y <= b + 3 for l, t, r, b in areas):
                    return x, y
        raise Failure("the outline has no empty spot to drag from")

    def check_drag(self, xid, wx, wy, baseline):
        x, y = self.empty_spot()
        path = [(30, 0), (0, 25), (-12, 9), (47, -4), (-5, 10)]
        dx, dy = sum(p[0] for p in path), sum(p[1] for p in path)
        self.window_title_when(xid, True)
        pointer("mousemove", wx + x, wy + y)
        pointer("mousedown", "1")
        for step in path:
            pointer("mousemove_relative", "--", *step)
            time.sleep(0.05)
        pointer("mouseup", "1")
        wait_until(lambda: x_geometry(xid) == (wx + dx, wy + dy, FACE_W, FACE_H), 10,
                   f"the window to move by ({dx}, {dy}); it is at {x_geometry(xid)}")
        box = tuple(int(v) for v in self.wininfo(CLASS)["window"].split())
        check(box[:2] == (wx + dx, wy + dy), f"Wine puts the dragged window at {box[:2]}")
        moved = self.expected_window(baseline, wx + dx, wy + dy)
        self.wait_for_screen(moved, wx + dx, wy + dy, 10, "the dragged window")
        title = self.window_title_when(xid, False)
        want = f"[ {self.last_tune} ] - {TITLE}"
        check(title == want, f'after a drag from an empty spot the caption is "{title}", not "{want}"')


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True, help="zumbalo.exe")
    parser.add_argument("--native", required=True, help="the native program, for the rip comparison")
    parser.add_argument("--rar20", required=True, help="the archive tool, for the rip comparison")
    parser.add_argument("--require-references", action="store_true",
                        help="fail, rather than skip the rip comparison, when --native, --rar20 or --archive is missing")
    parser.add_argument("--archive", required=True, help="the unscrambled tune archive")
    parser.add_argument("--resources", required=True, help="folder with artwork.bmp, outline.rgn, font.bmp")
    parser.add_argument("--wininfo", required=True, help="wininfo.exe")
    parser.add_argument("--work", required=True, help="scratch folder")
    parser.add_argument("tests", nargs="*", help="tests to run (default: all)")
    opts = parser.parse_args()
    for key in ("exe", "native", "rar20", "archive", "wininfo", "work", "resources"):
        setattr(opts, key, os.path.abspath(getattr(opts, key)))

    suite = Suite(opts)
    names = opts.tests or ["rip", "command_line", "no_sound", "window", "buttons"]
    failed = []
    for name in names:
        started = time.monotonic()
        print(f"[ RUN  ] wine.{name}", flush=True)
        try:
            getattr(suite, "test_" + name)()
            print(f"[  OK  ] wine.{name} ({time.monotonic() - started:.1f} s)", flush=True)
        except (Failure, subprocess.TimeoutExpired, OSError) as error:
            failed.append(name)
            print(f"[ FAIL ] wine.{name}: {error}", flush=True)
    for log in suite.logs:
        log.close()
    if failed:
        print(f"{len(failed)} of {len(names)} Wine tests failed: {' '.join(failed)}")
        for log in suite.logs:
            text = open(log.name, errors="replace").read().strip()
            if text:
                print(f"--- {os.path.basename(log.name)} ---\n{text[-2000:]}")
        return 1
    print(f"all {len(names)} Wine tests passed")
    for message in skipped:
        print(f"but: {message}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
