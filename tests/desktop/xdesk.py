"""What the desktop suites share: the face the window must show (artwork, outline, font colours,
the areas), the X side seen through xwininfo, xdotool, import and XFixes (the pointer's shape),
the check of the hand cursor, and the test runner.

Imported by tests/wine/winetest.py and tests/xvfb/xvfbtest.py, which both drive a real program on
an Xvfb screen; scripts/screenshot.sh uses the outline reader.
"""
import ast
import contextlib
import ctypes
import ctypes.util
import os
import re
import struct
import subprocess
import time

TITLE = "- zumbalo -"
FACE_W, FACE_H = 442, 392
TICKER_BAND = (36, 367, 260, 384)  # left, top, right, bottom in client pixels
# Head rectangles with the file and title of each tune, and the three button areas
# (information, pause, close).
TUNES = [
    ((66, 218, 105, 263), "brm-zidr.xm", "zaffa is drawing"),
    ((86, 108, 137, 175), "brm-kibd.xm", "kobb is building"),
    ((114, 17, 188, 85), "brm-vimb.xm", "vilmar is motorbiking"),
    ((277, 105, 339, 171), "brm-ditr.xm", "drumel is tracking"),
    ((335, 234, 387, 302), "brm-pids.xm", "pixo is doing something"),
]
TUNE_FILES = sorted(name for _, name, _ in TUNES)
BUTTONS = [(102, 324, 131, 366), (83, 343, 100, 362), (65, 347, 81, 364)]
AREAS = [rect for rect, _, _ in TUNES] + BUTTONS
# The ticker's rules: the font strip's cells in order, a five-second slot per line with a
# one-second slide in and out across the band's width, text with its top at row 368.
FONT_CHARSET = "abcdefghijklmnopqrstuvwxyz.,'\"-?!_:;()0123456789&"
TICKER_SLOT_MS, TICKER_TEXT_TOP = 5000, 368


def default_ticker_lines():
    """The default list as the program's source holds it (the string literals of its array)."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "ticker.cpp")
    with open(source) as f:
        text = f.read()
    body = re.search(r"defaultTickerLines\[\] = \{(.*?)\};", text, re.S)
    check(body is not None, f"no default ticker list in {source}")
    return [ast.literal_eval(literal) for literal in re.findall(r'"(?:[^"\\]|\\.)*"', body.group(1))]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(args, timeout=30, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, timeout=timeout, **kw)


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


def read_or_empty(path):
    """A file that the program may not have created yet."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


# ---- processes ------------------------------------------------------------------------------

def stop(program):
    """Kills the program if it still runs, and reaps it."""
    if program is not None and program.poll() is None:
        program.kill()
        program.wait()


@contextlib.contextmanager
def ended(program):
    """The program, killed on the way out if a test left it running."""
    try:
        yield program
    finally:
        stop(program)


def finish(program, timeout=30, after=""):
    """Its exit status; a program that does not end in time is killed and fails the test."""
    try:
        return program.wait(timeout)
    except subprocess.TimeoutExpired:
        stop(program)
        raise Failure(f"the program did not end within {timeout} s{after}")


def cpu_share(pid, seconds):
    """CPU time the process (all its threads) took per second of wall time, over seconds."""
    def ticks():
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    t0, c0 = time.monotonic(), ticks()
    time.sleep(seconds)
    return (ticks() - c0) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - t0)


def peak_memory_kb(pid):
    """The process's peak resident set (VmHWM) in KiB."""
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M).group(1))


def check_cpu(pid, what, seconds, limit):
    """Prints the process's CPU share over seconds and fails above limit (a share of one core)."""
    share = cpu_share(pid, seconds)
    print(f"  CPU share {what}: {100 * share:.2f} % of one core over {seconds} s (limit {100 * limit:.0f} %)")
    check(share < limit, f"CPU share {what} is {100 * share:.2f} %, above {100 * limit:.0f} %")


# ---- the ticker, placed by its rules --------------------------------------------------------

def merged(intervals):
    """The same union of closed intervals as few disjoint ones, in order."""
    out = []
    for a, b in sorted(intervals):
        if out and a <= out[-1][1]:
            out[-1] = (out[-1][0], max(out[-1][1], b))
        else:
            out.append((a, b))
    return out


def ticker_x(line, phase):
    """The back-buffer column of a line's first glyph at a phase (0 ... 4999) of its slot."""
    left, _, right, _ = TICKER_BAND
    width = right - left
    rest = (width - 6 * len(line)) // 2
    if phase < 1000:
        offset = (1000 * rest + width * (1000 - phase)) // 1000
    elif phase > 4000:
        v = 1000 * rest - width * (phase - 4000)
        offset = -(-v // 1000) if v < 0 else v // 1000  # toward zero
    else:
        offset = rest
    return left + offset


def ticker_runs(lines, until_ms):
    """(line, x, first ms, last ms) for every stretch of elapsed time 0 ... until_ms over which
    the ticker stands still."""
    runs = []
    for elapsed in range(until_ms + 1):
        slot, phase = divmod(elapsed, TICKER_SLOT_MS)
        line = lines[slot % len(lines)]
        place = (line, ticker_x(line, phase))
        if runs and tuple(runs[-1][:2]) == place:
            runs[-1][3] = elapsed
        else:
            runs.append([*place, elapsed, elapsed])
    return runs


# A screenshot taken while the display copies a frame in shows part of the one before; the
# window system's doing, not the program's, so a few of them are let through if every pixel
# belongs to one of two placements at most this far apart.
MAX_TORN_SHOTS = 2
TORN_WITHIN_MS = 200


def torn_between(band, runs, by_band):
    """The two runs (as by_band lists them) whose placements together give every pixel of band
    and lie at most TORN_WITHIN_MS apart, or None."""
    masks = {}
    for drawn in by_band:
        masks[drawn] = sum(1 << (i // 3) for i in range(0, len(band), 3) if band[i:i + 3] == drawn[i:i + 3])
    full = (1 << (len(band) // 3)) - 1
    run_band = {tuple(run): drawn for drawn, rs in by_band.items() for run in rs}
    for i, a in enumerate(runs):
        for b in runs[i + 1:]:
            if b[2] - a[3] > TORN_WITHIN_MS:
                break
            if masks[run_band[tuple(a)]] | masks[run_band[tuple(b)]] == full:
                return [tuple(a), tuple(b)]
    return None


# ---- images and regions ---------------------------------------------------------------------

def read_bmp(path):
    """Uncompressed 8, 24 or 32 bit BMP -> (width, height, RGB bytes top-down)."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:2] == b"BM", f"{path}: not a BMP file")
    offset, header = struct.unpack_from("<II", data, 10)
    width, height, _, bpp, compression = struct.unpack_from("<iiHHI", data, 18)
    check(compression in (0, 3) and bpp in (8, 24, 32), f"{path}: unsupported BMP ({bpp} bpp, compression {compression})")
    palette = []
    if bpp == 8:
        colours = struct.unpack_from("<I", data, 46)[0] or 256
        base = 14 + header
        palette = [bytes((data[base + 4 * i + 2], data[base + 4 * i + 1], data[base + 4 * i])) for i in range(colours)]
    rows = abs(height)
    stride = (width * bpp // 8 + 3) & ~3
    step = bpp // 8
    out = bytearray()
    for y in range(rows):
        start = offset + stride * (y if height < 0 else rows - 1 - y)
        if bpp == 8:
            out += b"".join(palette[i] for i in data[start:start + width])
        else:
            row = data[start:start + step * width]
            for x in range(width):
                out += bytes((row[step * x + 2], row[step * x + 1], row[step * x]))
    return width, rows, bytes(out)


def read_region(path):
    """The rectangles (left, top, right, bottom) of RGNDATA as ExtCreateRegion takes it: a
    32-byte header, then the rectangles."""
    with open(path, "rb") as f:
        data = f.read()
    size, kind, count = struct.unpack_from("<III", data, 0)
    check(size == 32 and kind == 1 and len(data) >= 32 + 16 * count, f"{path}: not a rectangle region")
    return [struct.unpack_from("<iiii", data, 32 + 16 * i) for i in range(count)]


def mask_from_rects(rects, width, height, inside=1):
    """One byte a pixel: inside where a rectangle covers it, 0 elsewhere."""
    mask = bytearray(width * height)
    for left, top, right, bottom in rects:
        left, right = max(left, 0), min(right, width)
        for y in range(max(top, 0), min(bottom, height)):
            if right > left:
                mask[y * width + left:y * width + right] = bytes((inside,)) * (right - left)
    return bytes(mask)


def bounding_box(rects, width, height):
    """The box (left, top, right, bottom) round the rectangles' parts within width x height."""
    box = None
    for left, top, right, bottom in rects:
        left, right, top, bottom = max(left, 0), min(right, width), max(top, 0), min(bottom, height)
        if left >= right or top >= bottom:
            continue
        box = (left, top, right, bottom) if box is None else (
            min(box[0], left), min(box[1], top), max(box[2], right), max(box[3], bottom))
    return box


def font_colours(path):
    """Every colour the inside of a glyph cell can put on the face."""
    width, height, rgb = read_bmp(path)
    return {rgb[3 * (y * width + x):3 * (y * width + x) + 3]
            for y in range(1, min(17, height)) for x in range(width) if x % 6}


# ---- the X side -----------------------------------------------------------------------------

def screen_size():
    out = run(["xwininfo", "-root"]).stdout
    return int(re.search(r"Width: (\d+)", out).group(1)), int(re.search(r"Height: (\d+)", out).group(1))


def root_id():
    return int(re.search(r"Window id: (0x[0-9a-f]+)", run(["xwininfo", "-root"]).stdout).group(1), 16)


def screenshot():
    """The whole screen as RGB bytes, one byte per channel."""
    shot = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True, timeout=30)
    check(shot.returncode == 0, f"import failed: {shot.stderr.decode(errors='replace').strip()}")
    return shot.stdout


def windows_named(name):
    """Ids of the X windows whose name is exactly name."""
    out = run(["xdotool", "search", "--name", "^" + re.escape(name) + "$"])
    return [int(w) for w in out.stdout.split()]


def geometry(xid):
    """(x, y, width, height) of the X window on the screen, or None once it is gone."""
    out = run(["xwininfo", "-id", xid]).stdout
    values = [re.search(name + r":\s+(-?\d+)", out) for name in
              ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(int(v.group(1)) for v in values) if all(values) else None


def title(xid):
    return run(["xdotool", "getwindowname", xid]).stdout.rstrip("\n")


def focus(xid):
    """Gives xid the X input focus; with no window manager that is how a window is activated."""
    run(["xdotool", "windowfocus", xid])


def xdo(*args):
    out = run(["xdotool", *args])
    check(out.returncode == 0, f"xdotool {' '.join(map(str, args))} failed: {out.stderr.strip()}")
    return out.stdout


def click(x, y):
    xdo("mousemove", x, y)
    xdo("click", "1")


def drag(x, y, path):
    """Presses the button at (x, y), moves the pointer by each step of path and lets go."""
    xdo("mousemove", x, y)
    xdo("mousedown", "1")
    time.sleep(0.1)
    for step in path:
        xdo("mousemove_relative", "--", *step)
        time.sleep(0.05)
    xdo("mouseup", "1")


def x11():
    """libX11 with the prototypes used here."""
    name = ctypes.util.find_library("X11")
    check(name is not None, "libX11 not found")
    x = ctypes.CDLL(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XFree.argtypes = [ctypes.c_void_p]
    return x


@contextlib.contextmanager
def display(x):
    connection = x.XOpenDisplay(None)
    check(connection, "cannot open the display")
    try:
        yield connection
    finally:
        x.XCloseDisplay(connection)


def paint_desktop(colour):
    """Sets the root window's background to colour (the server must run with -noreset, or the
    colour goes when the last client leaves)."""
    x = x11()
    with display(x) as d:
        root = x.XDefaultRootWindow(d)
        x.XSetWindowBackground(d, root, colour[0] << 16 | colour[1] << 8 | colour[2])
        x.XClearWindow(d, root)


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort), ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)), ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_shape():
    """The pointer's shape on the screen now: size, hot spot and pixels (XFixes)."""
    x = x11()
    fixes_name = ctypes.util.find_library("Xfixes")
    check(fixes_name is not None, "libXfixes not found")
    fixes = ctypes.CDLL(fixes_name)
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    with display(x) as d:
        image = fixes.XFixesGetCursorImage(d)
        check(image, "XFixes gives no cursor image")
        i = image.contents
        pixels = ctypes.string_at(i.pixels, i.width * i.height * ctypes.sizeof(ctypes.c_ulong))
        shape = (i.width, i.height, i.xhot, i.yhot, pixels)
        x.XFree(image)
        return shape


def check_hand_cursor(wx, wy, empty):
    """The hand over every head and button, the class's arrow elsewhere on the face, with the
    window's top left corner at (wx, wy) on the screen and empty a face point away from the areas.
    The pointer comes to each point in a few steps, as a hand on a mouse moves it, and the shape
    is read once it has settled."""
    def move_to(x, y):
        for step in (3, 2, 1, 0):
            xdo("mousemove", wx + x + step, wy + y)
            time.sleep(0.02)

    def settled(x, y, want=lambda seen: len(seen) >= 3 and seen[-1] == seen[-3]):
        """The shape at (x, y) once want holds for the shapes seen there (by default: once it no
        longer changes), or after a few seconds."""
        move_to(x, y)
        seen = []
        def probe():
            seen.append(cursor_shape())
            return want(seen)
        try:
            wait_until(probe, 3, "the pointer's shape", step=0.1)
        except Failure:
            pass
        return seen[-1]

    x, y = empty
    centres = [((l + r) // 2, (t + b) // 2) for l, t, r, b in AREAS]
    # Wine makes the X cursor for a system cursor when it is first shown, and shows a blank one
    # until then: both shapes are shown once, for a while, before any is taken as the reference.
    for point in (centres[0], empty):
        move_to(*point)
        time.sleep(1.5)
    arrow = settled(x, y)
    check(arrow != settled(-5, -5), "over the face the pointer keeps the desktop's shape")
    hand = settled(*centres[0], lambda seen: seen[-1] != arrow)
    check(hand != arrow, "the pointer over a head has the same shape as over an empty spot")
    shapes = [hand] + [settled(cx, cy, lambda seen: seen[-1] == hand) for cx, cy in centres[1:]]
    kinds = ["hand" if h == hand else "arrow" if h == arrow else "other" for h in shapes]
    check(all(h == hand for h in shapes), f"the areas do not all show the same pointer shape: {kinds}")
    is_arrow = lambda seen: seen[-1] == arrow
    check(settled(x, y, is_arrow) == arrow, "the hand stays after the pointer left the areas")
    # Area edges are outside: the first and last columns and rows show the arrow.
    left, top, right, bottom = TUNES[0][0]
    for ex, ey in ((left, (top + bottom) // 2), (right, (top + bottom) // 2), ((left + right) // 2, top)):
        check(settled(ex, ey, is_arrow) == arrow, f"the hand shows on the edge point ({ex}, {ey})")


# ---- the face on the screen -----------------------------------------------------------------

class Desk:
    """The screen and the face the window must show on it, read from the resources folder."""

    def __init__(self, resources):
        width, height, self.artwork = read_bmp(os.path.join(resources, "artwork.bmp"))
        check((width, height) == (FACE_W, FACE_H), f"the artwork is {width} x {height}")
        self.outline_rects = read_region(os.path.join(resources, "outline.rgn"))
        self.outline = mask_from_rects(self.outline_rects, FACE_W, FACE_H)
        self.outline_box = bounding_box(self.outline_rects, FACE_W, FACE_H)
        self.glyphs = font_colours(os.path.join(resources, "font.bmp"))
        self.font_width, _, self.font = read_bmp(os.path.join(resources, "font.bmp"))
        self.screen = screen_size()

    def centred(self):
        """Where the window's top left corner is when it is centred on the screen."""
        sw, sh = self.screen
        return int((sw - FACE_W) / 2), int((sh - FACE_H) / 2)

    def expected(self, baseline, wx, wy):
        """The screen as it must look: the artwork where the outline has pixels, the desktop of
        baseline everywhere else."""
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
        sw, sh = self.screen
        left, top, right, bottom = TICKER_BAND
        bad = []
        for sy in range(sh):
            a, b = shot[3 * sw * sy:3 * sw * (sy + 1)], want[3 * sw * sy:3 * sw * (sy + 1)]
            if a == b:
                continue
            for sx in range(sw):
                got = a[3 * sx:3 * sx + 3]
                if got == b[3 * sx:3 * sx + 3]:
                    continue
                x, y = sx - wx, sy - wy
                if (left <= x < right and top <= y < bottom and self.outline[y * FACE_W + x]
                        and got in self.glyphs):
                    continue
                bad.append((sx, sy, got.hex(), b[3 * sx:3 * sx + 3].hex()))
                if limit and len(bad) >= limit:
                    return bad
        return bad

    def wait_for_picture(self, want, wx, wy, timeout, what):
        """Polls screenshots until one matches want; returns it, or fails with the differences."""
        end = time.monotonic() + timeout
        while True:
            shot = screenshot()
            if not self.differences(shot, want, wx, wy, 1):
                return shot
            if time.monotonic() > end:
                bad = self.differences(shot, want, wx, wy)
                sample = "; ".join(f"({x}, {y}) is {g} not {w}" for x, y, g, w in bad[:5])
                raise Failure(f"{what}: {len(bad)} pixels wrong after {timeout} s, e.g. {sample}")
            time.sleep(0.02)

    def drawn_band(self, line, x):
        """The ticker band's pixels as the artwork with the line's glyph cells copied in at x,
        clipped to the band, as the font strip holds them."""
        left, top, right, bottom = TICKER_BAND
        width = right - left
        rows = [bytearray(self.artwork[3 * (y * FACE_W + left):3 * (y * FACE_W + right)]) for y in range(top, bottom)]
        for i, c in enumerate(line):
            if c == " ":
                continue
            cell = max(FONT_CHARSET.find(c.lower()), 0)
            gx = x + 6 * i
            start, end = max(left, gx), min(right, gx + 5)
            if start >= end:
                continue
            for row in range(16):
                y = TICKER_TEXT_TOP + row
                source = 3 * ((1 + row) * self.font_width + 6 * cell + 1 + start - gx)
                rows[y - top][3 * (start - left):3 * (end - left)] = self.font[source:source + 3 * (end - start)]
        check(all(len(r) == 3 * width for r in rows), "the drawn band has the wrong size")
        return b"".join(bytes(r) for r in rows)

    def check_ticker_positions(self, wx, wy, started, seconds, lag=0.1):
        """Screenshots of the band over seconds, each of which must be exactly the band the
        ticker's rules draw at some elapsed time, one start of the ticker clock serving them all
        (started: when the program was started, before the clock can have begun; lag: how much
        later than its pass a frame may reach the screen). Returns the placements seen."""
        shots = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            before = time.monotonic()
            shot = screenshot()
            shots.append((before, time.monotonic(), self.band(shot, wx, wy)))
        check(all(self.outline[y * FACE_W + x] for y in range(TICKER_BAND[1], TICKER_BAND[3])
                  for x in range(TICKER_BAND[0], TICKER_BAND[2])), "the ticker band is not wholly inside the outline")
        runs = ticker_runs(default_ticker_lines(), int(1000 * (shots[-1][1] - started)) + 1)
        by_band = {}
        for line, x, first, last in runs:
            by_band.setdefault(self.drawn_band(line, x), []).append((line, x, first, last))
        # Offsets (ticker clock start on our clock) that every shot so far allows.
        offsets = [(started, shots[-1][1])]
        seen, torn = [], []
        for number, (before, after, band) in enumerate(shots):
            matches = by_band.get(band)
            if not matches:
                matches = torn_between(band, runs, by_band)
                check(matches, f"shot {number} ({before - started:.2f} s after start): the band is not a placement "
                               "of the default list, nor a frame caught between two that follow each other")
                torn.append(f"shot {number} between {matches[0][:2]} and {matches[-1][:2]}")
                check(len(torn) <= MAX_TORN_SHOTS, f"{len(torn)} shots caught between two frames: {'; '.join(torn)}")
                print(f"  {torn[-1]}: caught while the screen took a frame")
            allowed = [(before - lag - (last + 1) / 1000, after - first / 1000) for _, _, first, last in matches]
            offsets = merged([(max(a, c), min(b, d)) for a, b in offsets for c, d in merged(allowed)
                              if max(a, c) <= min(b, d)])
            check(offsets, f"shot {number} ({before - started:.2f} s after start) shows "
                           f"{sorted({(l, x) for l, x, _, _ in matches})[:3]}, which the ticker's clock does not "
                           "place there at that time")
            if len(matches) == 1:
                seen.append(matches[0][:2])
        return seen

    def band(self, shot, wx, wy):
        """The ticker band's pixels in a screenshot of the window at (wx, wy)."""
        sw = self.screen[0]
        left, top, right, bottom = TICKER_BAND
        return b"".join(shot[3 * ((wy + y) * sw + wx + left):3 * ((wy + y) * sw + wx + right)]
                        for y in range(top, bottom))

    def empty_spot(self):
        """A face point well inside the outline and away from every area."""
        for y in range(FACE_H // 2, FACE_H - 30, 5):
            for x in range(FACE_W // 2, FACE_W - 30, 5):
                inside = all(self.outline[(y + dy) * FACE_W + x + dx] for dx in (-4, 0, 4) for dy in (-4, 0, 4))
                if inside and not any(l - 4 <= x <= r + 4 and t - 4 <= y <= b + 4 for l, t, r, b in AREAS):
                    return x, y
        raise Failure("no empty spot inside the outline")


# ---- the runner -----------------------------------------------------------------------------

def run_tests(suite, label, names, after_failure=None):
    """Runs suite.test_<name> for each name; a failure ends that test only. Returns the names
    that failed."""
    failed = []
    for name in names:
        started = time.monotonic()
        print(f"[ RUN  ] {label}.{name}", flush=True)
        try:
            getattr(suite, "test_" + name)()
            print(f"[  OK  ] {label}.{name} ({time.monotonic() - started:.1f} s)", flush=True)
        except (Failure, subprocess.TimeoutExpired, OSError) as error:
            failed.append(name)
            print(f"[ FAIL ] {label}.{name}: {error}", flush=True)
            if after_failure:
                after_failure()
    return failed
