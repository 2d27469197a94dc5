#!/usr/bin/env python3
"""The native program on an Xvfb screen through the SDL2 backend of our Win32 stand-in, driven
from outside with xdotool the way a user would: shape, position and title of the window, the
ticker moving, a click on a head naming its tune in the caption while the window is inactive,
a drag from an empty spot, the hand cursor over the areas only, the information box as a real
dialog, rip mode's box on the display (or on standard error when the headless backend is forced),
Escape ending the program with status 0.

Expects DISPLAY on an Xvfb screen with no window manager (scripts/stages/70-xvfb.sh sets one
up). Every wait has a timeout; a failed check ends its test, the others still run, and the exit
status is 1 when any failed.
"""
import argparse
import ctypes
import ctypes.util
import os
import re
import struct
import subprocess
import sys
import time

TITLE = "- zumbalo -"
FACE_W, FACE_H = 442, 392
TICKER_BAND = (36, 367, 260, 384)  # left, top, right, bottom in client pixels
HEADS = [
    ((66, 218, 105, 263), "zaffa is drawing"),
    ((86, 108, 137, 175), "kobb is building"),
    ((114, 17, 188, 85), "vilmar is motorbiking"),
    ((277, 105, 339, 171), "drumel is tracking"),
    ((335, 234, 387, 302), "pixo is doing something"),
]
BUTTONS = [(102, 324, 131, 366), (83, 343, 100, 362), (65, 347, 81, 364)]
# A desktop colour the artwork is unlikely to have next to its outline.
DESKTOP = bytes((0x13, 0x57, 0x9B))


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*args, timeout=30):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, timeout=timeout)


def wait_for(probe, timeout, what, step=0.05):
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"no {what} after {timeout} s")
        time.sleep(step)


def xdo(*args):
    out = run("xdotool", *args)
    check(out.returncode == 0, f"xdotool {' '.join(map(str, args))} failed: {out.stderr.strip()}")
    return out.stdout


# ---- the resources the window must show ------------------------------------------------------

def load_bmp(path):
    """(width, height, top-down RGB bytes) of an uncompressed 8- or 24-bit BMP file."""
    data = open(path, "rb").read()
    check(data[:2] == b"BM", f"{path} is no BMP file")
    pixels, header = struct.unpack_from("<II", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    check(compression == 0 and bits in (8, 24), f"{path}: {bits} bits, compression {compression}")
    palette = []
    if bits == 8:
        count = struct.unpack_from("<I", data, 46)[0] or 256
        at = 14 + header
        palette = [bytes((data[at + 4 * i + 2], data[at + 4 * i + 1], data[at + 4 * i])) for i in range(count)]
    rows = abs(height)
    stride = (width * bits // 8 + 3) & ~3
    rgb = bytearray()
    for y in range(rows):
        start = pixels + stride * (y if height < 0 else rows - 1 - y)
        if bits == 8:
            rgb += b"".join(palette[i] for i in data[start:start + width])
        else:
            row = data[start:start + 3 * width]
            for x in range(width):
                rgb += bytes((row[3 * x + 2], row[3 * x + 1], row[3 * x]))
    return width, rows, bytes(rgb)


def load_outline(path):
    """The window outline as one byte per face pixel (1 inside), and its bounding box."""
    data = open(path, "rb").read()
    size, kind, count = struct.unpack_from("<III", data, 0)
    check(size == 32 and kind == 1 and len(data) >= 32 + 16 * count, f"{path} is no rectangle region")
    mask = bytearray(FACE_W * FACE_H)
    box = None
    for i in range(count):
        left, top, right, bottom = struct.unpack_from("<iiii", data, 32 + 16 * i)
        left, right, top, bottom = max(left, 0), min(right, FACE_W), max(top, 0), min(bottom, FACE_H)
        if left >= right or top >= bottom:
            continue
        for y in range(top, bottom):
            mask[y * FACE_W + left:y * FACE_W + right] = b"\1" * (right - left)
        box = (left, top, right, bottom) if box is None else (
            min(box[0], left), min(box[1], top), max(box[2], right), max(box[3], bottom))
    return bytes(mask), box


def glyph_colours(path):
    """Every colour the inside of a font cell can put on the face."""
    width, height, rgb = load_bmp(path)
    return {rgb[3 * (y * width + x):3 * (y * width + x) + 3]
            for y in range(1, min(17, height)) for x in range(width) if x % 6}


# ---- the screen -----------------------------------------------------------------------------

def screen_size():
    out = run("xwininfo", "-root").stdout
    return int(re.search(r"Width: (\d+)", out).group(1)), int(re.search(r"Height: (\d+)", out).group(1))


def screenshot():
    shot = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True, timeout=30)
    check(shot.returncode == 0, f"import failed: {shot.stderr.decode(errors='replace').strip()}")
    return shot.stdout


def window_ids():
    return [int(w) for w in run("xdotool", "search", "--name", "zumbalo").stdout.split()]


def geometry(xid):
    out = run("xwininfo", "-id", xid).stdout
    values = [re.search(name + r":\s+(-?\d+)", out) for name in
              ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(int(v.group(1)) for v in values) if all(values) else None


def shape_extents(xid):
    """The bounding shape's box (left, top, right, bottom) in window pixels, or None if unshaped."""
    out = run("xwininfo", "-shape", "-id", xid).stdout
    m = re.search(r"Window shape extents:\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", out)
    if not m:
        return None
    w, h, x, y = (int(v) for v in m.groups())
    return x, y, x + w, y + h


def title(xid):
    return run("xdotool", "getwindowname", xid).stdout.rstrip("\n")


def paint_desktop(colour):
    """Sets the root window's background to colour (the server must run with -noreset, or the
    colour goes when the last client leaves)."""
    name = ctypes.util.find_library("X11")
    check(name is not None, "libX11 not found")
    x = ctypes.CDLL(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    check(display, "cannot open the display")
    root = x.XDefaultRootWindow(display)
    x.XSetWindowBackground(display, root, colour[0] << 16 | colour[1] << 8 | colour[2])
    x.XClearWindow(display, root)
    x.XCloseDisplay(display)


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort), ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)), ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_shape():
    """The pointer's shape on the screen now: size, hot spot and pixels (XFixes)."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    fixes_name = ctypes.util.find_library("Xfixes")
    check(fixes_name is not None, "libXfixes not found")
    fixes = ctypes.CDLL(fixes_name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XFree.argtypes = [ctypes.c_void_p]
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    check(display, "cannot open the display")
    try:
        image = fixes.XFixesGetCursorImage(display)
        check(image, "XFixes gives no cursor image")
        i = image.contents
        pixels = ctypes.string_at(i.pixels, i.width * i.height * ctypes.sizeof(ctypes.c_ulong))
        shape = (i.width, i.height, i.xhot, i.yhot, pixels)
        x.XFree(image)
        return shape
    finally:
        x.XCloseDisplay(display)


def viewable(xid):
    return "IsViewable" in run("xwininfo", "-id", xid).stdout


def top_windows(name):
    """Ids of the screen's top-level windows with exactly this name (SDL's message boxes are
    found this way; they carry no class for xdotool to go by)."""
    out = run("xwininfo", "-root", "-children").stdout
    return [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) \"(.*)\"", out, re.M) if m.group(2) == name]


def root_id():
    return int(re.search(r"Window id: (0x[0-9a-f]+)", run("xwininfo", "-root").stdout).group(1), 16)


class Suite:
    def __init__(self, opts):
        self.opts = opts
        width, height, self.artwork = load_bmp(os.path.join(opts.resources, "artwork.bmp"))
        check((width, height) == (FACE_W, FACE_H), f"the artwork is {width} x {height}")
        self.outline, self.outline_box = load_outline(os.path.join(opts.resources, "outline.rgn"))
        self.glyphs = glyph_colours(os.path.join(opts.resources, "font.bmp"))
        self.screen = screen_size()
        paint_desktop(DESKTOP)
        self.program = None
        self.xid = None
        self.pcm = os.path.join(opts.work, "sound.pcm")

    # -- the program

    def start(self):
        if os.path.exists(self.pcm):
            os.remove(self.pcm)
        env = dict(os.environ)
        env.pop("ZUMBALO_HEADLESS", None)
        # Sound into a file, paced like a device, so BASS_Init succeeds without hardware and the
        # test can hear the program.
        env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.pcm)
        self.log = open(os.path.join(self.opts.work, "program.log"), "w")
        self.started = time.monotonic()
        self.program = subprocess.Popen([self.opts.program], cwd=self.opts.work, env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.xid = wait_for(lambda: [w for w in window_ids() if title(w) == TITLE], 20, "window titled " + TITLE)[0]
        # The X window exists, hidden, before it is shaped, placed and shown.
        wait_for(lambda: viewable(self.xid), 10, "shown window")
        time.sleep(0.2)

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.program = None

    def origin(self):
        g = geometry(self.xid)
        check(g is not None, "the window is gone")
        return g[0], g[1]

    def sound(self):
        try:
            return open(self.pcm, "rb").read()
        except FileNotFoundError:
            return b""

    def focus(self, active):
        """Gives the X input focus to the window or takes it away; the backend turns that into
        WM_ACTIVATE."""
        run("xdotool", "windowfocus", self.xid if active else root_id())
        time.sleep(0.3)  # the activation reaches the program at its next passes

    def click(self, x, y):
        xdo("mousemove", x, y)
        xdo("click", "1")

    # -- the picture

    def expected(self, baseline, wx, wy):
        """The screen as it must look: the artwork where the outline has pixels, the desktop
        everywhere else."""
        sw, sh = self.screen
        want = bytearray(baseline)
        for y in range(max(0, -wy), min(FACE_H, sh - wy)):
            for x in range(max(0, -wx), min(FACE_W, sw - wx)):
                if self.outline[y * FACE_W + x]:
                    p, q = 3 * ((wy + y) * sw + wx + x), 3 * (y * FACE_W + x)
                    want[p:p + 3] = self.artwork[q:q + 3]
        return bytes(want)

    def differences(self, shot, want, wx, wy, limit=None):
        """Pixels that differ; in the ticker band on the face, glyph colours are allowed."""
        sw, _ = self.screen
        left, top, right, bottom = TICKER_BAND
        bad = []
        for sy in range(self.screen[1]):
            a, b = shot[3 * sw * sy:3 * sw * (sy + 1)], want[3 * sw * sy:3 * sw * (sy + 1)]
            if a == b:
                continue
            for sx in range(sw):
                got = a[3 * sx:3 * sx + 3]
                if got == b[3 * sx:3 * sx + 3]:
                    continue
                x, y = sx - wx, sy - wy
                if left <= x < right and top <= y < bottom and got in self.glyphs:
                    continue
                bad.append((sx, sy, got.hex(), b[3 * sx:3 * sx + 3].hex()))
                if limit and len(bad) >= limit:
                    return bad
        return bad

    def wait_for_picture(self, want, wx, wy, timeout, what):
        end = time.monotonic() + timeout
        while True:
            shot = screenshot()
            if not self.differences(shot, want, wx, wy, 1):
                return shot
            if time.monotonic() > end:
                bad = self.differences(shot, want, wx, wy)
                sample = "; ".join(f"({x}, {y}) is {g} not {w}" for x, y, g, w in bad[:5])
                raise Failure(f"{what}: {len(bad)} pixels wrong after {timeout} s, e.g. {sample}")
            time.sleep(0.05)

    def band(self, shot, wx, wy):
        sw = self.screen[0]
        left, top, right, bottom = TICKER_BAND
        return b"".join(shot[3 * ((wy + y) * sw + wx + left):3 * ((wy + y) * sw + wx + right)] for y in range(top, bottom))

    def empty_spot(self):
        """A face point well inside the outline and away from every area."""
        areas = [r for r, _ in HEADS] + BUTTONS
        for y in range(FACE_H // 2, FACE_H - 30, 5):
            for x in range(FACE_W // 2, FACE_W - 30, 5):
                inside = all(self.outline[(y + dy) * FACE_W + x + dx] for dx in (-4, 0, 4) for dy in (-4, 0, 4))
                if inside and not any(l - 4 <= x <= r + 4 and t - 4 <= y <= b + 4 for l, t, r, b in areas):
                    return x, y
        raise Failure("no empty spot inside the outline")

    def cpu_share(self, seconds):
        def ticks():
            fields = open(f"/proc/{self.program.pid}/stat").read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        t0, c0 = time.monotonic(), ticks()
        time.sleep(seconds)
        return (ticks() - c0) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - t0)

    # -- the tests

    def test_window(self):
        """Centred, titled, shaped by the outline, showing the artwork inside it."""
        baseline = screenshot()
        check(baseline[:3] == DESKTOP, f"the desktop is {baseline[:3].hex()}, not {DESKTOP.hex()}")
        sw, sh = self.screen
        wx, wy = int((sw - FACE_W) / 2), int((sh - FACE_H) / 2)
        self.start()
        try:
            shot = self.wait_for_picture(self.expected(baseline, wx, wy), wx, wy, 15,
                                         "artwork inside the outline, desktop elsewhere")
            print(f"  first painted frame {time.monotonic() - self.started:.2f} s after start")
            check(geometry(self.xid) == (wx, wy, FACE_W, FACE_H), f"window at {geometry(self.xid)}, not centred at ({wx}, {wy})")
            check(title(self.xid) == TITLE, f'title "{title(self.xid)}"')
            extents = shape_extents(self.xid)
            check(extents == self.outline_box, f"X shape extents {extents}, outline box {self.outline_box}")
            first = self.band(shot, wx, wy)
            wait_for(lambda: self.band(screenshot(), wx, wy) != first, 8, "change in the ticker band", step=0.2)
            print(f"  CPU share while idle: {100 * self.cpu_share(5):.1f} % of one core over 5 s")
            check(self.program.poll() is None, f"the program ended with status {self.program.returncode}")
        finally:
            self.stop()

    def test_click_and_caption(self):
        """A click on a head plays its tune; the caption names it while the window is inactive."""
        self.start()
        try:
            wx, wy = self.origin()
            self.focus(False)
            check(title(self.xid) == TITLE, f'inactive before any tune, the title is "{title(self.xid)}"')
            wait_for(lambda: len(self.sound()) > 0, 10, "sound output")
            check(not any(self.sound()), "sound before any head was clicked")
            for index in (0, 3):
                (left, top, right, bottom), name = HEADS[index]
                heard = len(self.sound())
                self.click(wx + (left + right) // 2, wy + (top + bottom) // 2)
                wait_for(lambda: any(self.sound()[heard:]), 10, f"sound after the click on head {index}")
                self.focus(True)
                wait_for(lambda: title(self.xid) == TITLE, 5, f'title "{TITLE}" while active (it is "{title(self.xid)}")')
                self.focus(False)
                want = f"[ {name} ] - {TITLE}"
                wait_for(lambda: title(self.xid) == want, 5, f'title "{want}" (it is "{title(self.xid)}")')
        finally:
            self.stop()

    def test_drag(self):
        """A drag from an empty spot moves the window by the pointer's path and plays nothing."""
        baseline = screenshot()
        self.start()
        try:
            wx, wy = self.origin()
            x, y = self.empty_spot()
            path = [(25, 0), (0, 30), (-14, 8), (41, -6), (-3, 12)]
            dx, dy = sum(p[0] for p in path), sum(p[1] for p in path)
            xdo("mousemove", wx + x, wy + y)
            xdo("mousedown", "1")
            time.sleep(0.1)
            for step in path:
                xdo("mousemove_relative", "--", *step)
                time.sleep(0.05)
            xdo("mouseup", "1")
            want = (wx + dx, wy + dy, FACE_W, FACE_H)
            wait_for(lambda: geometry(self.xid) == want, 5, f"window at {want[:2]} (it is at {geometry(self.xid)})")
            self.wait_for_picture(self.expected(baseline, wx + dx, wy + dy), wx + dx, wy + dy, 10, "the moved window")
            time.sleep(0.5)
            check(not any(self.sound()), "a drag from an empty spot started a tune")
            self.focus(False)
            check(title(self.xid) == TITLE, f'after the drag the inactive title is "{title(self.xid)}"')
        finally:
            self.stop()

    def test_hand_cursor(self):
        """The hand over every head and button, the class's arrow elsewhere on the face."""
        self.start()
        try:
            wx, wy = self.origin()
            def shape_at(x, y):
                xdo("mousemove", wx + x, wy + y)
                time.sleep(0.3)  # a pass or more
                return cursor_shape()
            x, y = self.empty_spot()
            arrow = shape_at(x, y)
            check(arrow != shape_at(-5, -5), "over the face the pointer keeps the desktop's shape")
            areas = [r for r, _ in HEADS] + BUTTONS
            hands = [shape_at((l + r) // 2, (t + b) // 2) for l, t, r, b in areas]
            check(all(h == hands[0] for h in hands), "the areas do not all show the same pointer shape")
            check(hands[0] != arrow, "the pointer over a head has the same shape as over an empty spot")
            check(shape_at(x, y) == arrow, "the hand stays after the pointer left the areas")
            # Area edges are outside: the first and last columns and rows show the arrow.
            left, top, right, bottom = HEADS[0][0]
            for ex, ey in ((left, (top + bottom) // 2), (right, (top + bottom) // 2), ((left + right) // 2, top)):
                check(shape_at(ex, ey) == arrow, f"the hand shows on the edge point ({ex}, {ey})")
        finally:
            self.stop()

    def test_info_box(self):
        """The information button opens an "INFO" box; the ticker stands still until it is
        dismissed, and the program goes on afterwards."""
        self.start()
        try:
            wx, wy = self.origin()
            left, top, right, bottom = BUTTONS[0]
            self.click(wx + (left + right) // 2, wy + (top + bottom) // 2)
            box = wait_for(lambda: top_windows("INFO"), 10, '"INFO" box')[0]
            # A ticker line moves for two of its five seconds: over six, a running one changes.
            still = self.band(screenshot(), wx, wy)
            time.sleep(6)
            check(self.band(screenshot(), wx, wy) == still, "the ticker moved while the information box was open")
            run("xdotool", "windowfocus", box)
            xdo("key", "Return")
            wait_for(lambda: not top_windows("INFO"), 10, "dismissed box")
            check(self.program.poll() is None, f"the program ended with the box, status {self.program.returncode}")
            wait_for(lambda: self.band(screenshot(), wx, wy) != still, 8, "ticker moving again", step=0.2)
            check("INFO:" not in open(os.path.join(self.opts.work, "program.log"), errors="replace").read(),
                  "the box went to standard error instead of the screen")
        finally:
            self.stop()

    def test_rip(self):
        """-rip shows its box on the display, or prints it when the headless backend is forced."""
        names = sorted(n for n in ("brm-zidr.xm", "brm-kibd.xm", "brm-vimb.xm", "brm-ditr.xm", "brm-pids.xm"))
        env = dict(os.environ)
        env.pop("ZUMBALO_HEADLESS", None)
        for forced in (False, True):
            folder = os.path.join(self.opts.work, "rip-headless" if forced else "rip-sdl")
            os.makedirs(folder, exist_ok=True)
            if forced:
                env["ZUMBALO_HEADLESS"] = "1"
            program = subprocess.Popen([self.opts.program, "-rip"], cwd=folder, env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                if not forced:
                    box = wait_for(lambda: top_windows("-- TUNES EXTRACTED --"), 15, "rip box")[0]
                    run("xdotool", "windowfocus", box)
                    xdo("key", "Return")
                _, errors = program.communicate(timeout=30)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
            check(program.returncode == 1, f"rip mode ended with status {program.returncode}")
            printed = "-- TUNES EXTRACTED --: Enjoy :)" in errors
            check(printed == forced, f"forced headless {forced}, standard error: {errors.strip()[-300:]}")
            check(sorted(os.listdir(folder)) == names, f"rip wrote {sorted(os.listdir(folder))}")
            check(all(os.path.getsize(os.path.join(folder, n)) > 0 for n in names), "rip wrote an empty tune")

    def test_escape(self):
        """Escape ends the program with status 0."""
        self.start()
        try:
            self.focus(True)
            xdo("key", "Escape")
            try:
                status = self.program.wait(10)
            except subprocess.TimeoutExpired:
                raise Failure("the program did not end within 10 s of Escape")
            check(status == 0, f"after Escape the program ended with status {status}")
        finally:
            self.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the native zumbalo")
    parser.add_argument("--resources", required=True, help="folder with artwork.bmp, outline.rgn and font.bmp")
    parser.add_argument("--work", required=True, help="scratch folder")
    parser.add_argument("tests", nargs="*", help="tests to run (default: all)")
    opts = parser.parse_args()
    for key in ("program", "resources", "work"):
        setattr(opts, key, os.path.abspath(getattr(opts, key)))

    suite = Suite(opts)
    names = opts.tests or ["window", "click_and_caption", "drag", "hand_cursor", "info_box", "rip", "escape"]
    failed = []
    for name in names:
        started = time.monotonic()
        print(f"[ RUN  ] xvfb.{name}", flush=True)
        try:
            getattr(suite, "test_" + name)()
            print(f"[  OK  ] xvfb.{name} ({time.monotonic() - started:.1f} s)", flush=True)
        except (Failure, subprocess.TimeoutExpired, OSError) as error:
            failed.append(name)
            print(f"[ FAIL ] xvfb.{name}: {error}", flush=True)
            log = os.path.join(opts.work, "program.log")
            if os.path.exists(log):
                print(open(log, errors="replace").read()[-2000:])
    if failed:
        print(f"{len(failed)} of {len(names)} Xvfb tests failed: {' '.join(failed)}")
        return 1
    print(f"all {len(names)} Xvfb tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
