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
import contextlib
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from xdesk import (BUTTONS, FACE_H, FACE_W, TITLE, TUNE_FILES, TUNES, Desk, check, check_cpu, check_hand_cursor,
                   click, drag, paint_desktop, peak_memory_kb,
                   ended, finish, focus, geometry, read_or_empty, root_id, run, run_tests, screenshot, title,
                   wait_until, windows_named, xdo)

# A desktop colour the artwork is unlikely to have next to its outline.
DESKTOP = bytes((0x13, 0x57, 0x9B))
# Generous limits on the CPU share of one core, so that a regression shows; the program itself
# idles far below them.
IDLE_CPU_LIMIT = PLAYING_CPU_LIMIT = 0.02
CPU_SECONDS = 10


def shape_extents(xid):
    """The bounding shape's box (left, top, right, bottom) in window pixels, or None if unshaped."""
    out = run(["xwininfo", "-shape", "-id", xid]).stdout
    m = re.search(r"Window shape extents:\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", out)
    if not m:
        return None
    w, h, x, y = (int(v) for v in m.groups())
    return x, y, x + w, y + h


def viewable(xid):
    return "IsViewable" in run(["xwininfo", "-id", xid]).stdout


def top_windows(name):
    """Ids of the screen's top-level windows with exactly this name (SDL's message boxes are
    found this way; they carry no class for xdotool to go by)."""
    out = run(["xwininfo", "-root", "-children"]).stdout
    return [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) \"(.*)\"", out, re.M) if m.group(2) == name]


def dismiss(box):
    """Presses Enter on a message box."""
    focus(box)
    xdo("key", "Return")


class Suite(Desk):
    def __init__(self, opts):
        super().__init__(opts.resources)
        self.opts = opts
        paint_desktop(DESKTOP)
        self.xid = None
        self.pcm = os.path.join(opts.work, "sound.pcm")

    # -- the program

    @contextlib.contextmanager
    def running(self):
        """The program started, its window shown; killed afterwards if it still runs."""
        if os.path.exists(self.pcm):
            os.remove(self.pcm)
        env = dict(os.environ)
        env.pop("ZUMBALO_HEADLESS", None)
        # Sound into a file, paced like a device, so BASS_Init succeeds without hardware and the
        # test can hear the program.
        env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.pcm)
        self.log = open(os.path.join(self.opts.work, "program.log"), "w")
        self.started = time.monotonic()
        program = subprocess.Popen([self.opts.program], cwd=self.opts.work, env=env,
                                   stdout=self.log, stderr=subprocess.STDOUT)
        with ended(program):
            self.xid = wait_until(lambda: windows_named(TITLE), 20, "the window titled " + TITLE)[0]
            # The X window exists, hidden, before it is shaped, placed and shown.
            wait_until(lambda: viewable(self.xid), 10, "the window to be shown")
            time.sleep(0.2)
            yield program

    def origin(self):
        g = geometry(self.xid)
        check(g is not None, "the window is gone")
        return g[0], g[1]

    def sound(self):
        return read_or_empty(self.pcm)

    def focus(self, active):
        """Gives the X input focus to the window or takes it away; the backend turns that into
        WM_ACTIVATE."""
        focus(self.xid if active else root_id())
        time.sleep(0.3)  # the activation reaches the program at its next passes

    # -- the tests

    def test_window(self):
        """Centred, titled, shaped by the outline, showing the artwork inside it."""
        baseline = screenshot()
        check(baseline[:3] == DESKTOP, f"the desktop is {baseline[:3].hex()}, not {DESKTOP.hex()}")
        wx, wy = self.centred()
        with self.running() as program:
            shot = self.wait_for_picture(self.expected(baseline, wx, wy), wx, wy, 15,
                                         "artwork inside the outline, desktop elsewhere")
            print(f"  first painted frame {time.monotonic() - self.started:.2f} s after start")
            check(geometry(self.xid) == (wx, wy, FACE_W, FACE_H), f"window at {geometry(self.xid)}, not centred at ({wx}, {wy})")
            check(title(self.xid) == TITLE, f'title "{title(self.xid)}"')
            extents = shape_extents(self.xid)
            check(extents == self.outline_box, f"X shape extents {extents}, outline box {self.outline_box}")
            seen = self.check_ticker_positions(wx, wy, self.started, 6)
            check(len(set(seen)) >= 2, f"the ticker showed only {sorted(set(seen))} over 6 s")
            print(f"  ticker: {len(set(seen))} placements seen over 6 s, each as its rules draw it")
            check_cpu(program.pid, "while idle", CPU_SECONDS, IDLE_CPU_LIMIT)
            check(program.poll() is None, f"the program ended with status {program.returncode}")

    def test_click_and_caption(self):
        """A click on a head plays its tune; the caption names it while the window is inactive."""
        with self.running() as program:
            wx, wy = self.origin()
            self.focus(False)
            check(title(self.xid) == TITLE, f'inactive before any tune, the title is "{title(self.xid)}"')
            wait_until(lambda: len(self.sound()) > 0, 10, "sound output")
            check(not any(self.sound()), "sound before any head was clicked")
            for index in (0, 3):
                (left, top, right, bottom), _, name = TUNES[index]
                heard = len(self.sound())
                click(wx + (left + right) // 2, wy + (top + bottom) // 2)
                wait_until(lambda: any(self.sound()[heard:]), 10, f"sound after the click on head {index}")
                self.focus(True)
                wait_until(lambda: title(self.xid) == TITLE, 5, f'the title "{TITLE}" while active (it is "{title(self.xid)}")')
                self.focus(False)
                want = f"[ {name} ] - {TITLE}"
                wait_until(lambda: title(self.xid) == want, 5, f'the title "{want}" (it is "{title(self.xid)}")')
            check_cpu(program.pid, "while a tune plays", CPU_SECONDS, PLAYING_CPU_LIMIT)
            print(f"  peak memory: {peak_memory_kb(program.pid) / 1024:.1f} MiB")

    def test_drag(self):
        """A drag from an empty spot moves the window by the pointer's path and plays nothing."""
        baseline = screenshot()
        with self.running():
            wx, wy = self.origin()
            x, y = self.empty_spot()
            path = [(25, 0), (0, 30), (-14, 8), (41, -6), (-3, 12)]
            dx, dy = sum(p[0] for p in path), sum(p[1] for p in path)
            drag(wx + x, wy + y, path)
            want = (wx + dx, wy + dy, FACE_W, FACE_H)
            wait_until(lambda: geometry(self.xid) == want, 5, f"the window at {want[:2]} (it is at {geometry(self.xid)})")
            self.wait_for_picture(self.expected(baseline, wx + dx, wy + dy), wx + dx, wy + dy, 10, "the moved window")
            time.sleep(0.5)
            check(not any(self.sound()), "a drag from an empty spot started a tune")
            self.focus(False)
            check(title(self.xid) == TITLE, f'after the drag the inactive title is "{title(self.xid)}"')

    def test_hand_cursor(self):
        """The hand over every head and button, the class's arrow elsewhere on the face."""
        with self.running():
            wx, wy = self.origin()
            check_hand_cursor(wx, wy, self.empty_spot())

    def test_info_box(self):
        """The information button opens an "INFO" box; the ticker stands still until it is
        dismissed, and the program goes on afterwards."""
        with self.running() as program:
            wx, wy = self.origin()
            left, top, right, bottom = BUTTONS[0]
            click(wx + (left + right) // 2, wy + (top + bottom) // 2)
            box = wait_until(lambda: top_windows("INFO"), 10, 'the "INFO" box')[0]
            # A ticker line moves for two of its five seconds: over six, a running one changes.
            still = self.band(screenshot(), wx, wy)
            time.sleep(6)
            check(self.band(screenshot(), wx, wy) == still, "the ticker moved while the information box was open")
            dismiss(box)
            wait_until(lambda: not top_windows("INFO"), 10, "the box to go")
            check(program.poll() is None, f"the program ended with the box, status {program.returncode}")
            wait_until(lambda: self.band(screenshot(), wx, wy) != still, 8, "the ticker to move again", step=0.2)
            check("INFO:" not in open(os.path.join(self.opts.work, "program.log"), errors="replace").read(),
                  "the box went to standard error instead of the screen")

    def test_rip(self):
        """-rip shows its box on the display, or prints it when the headless backend is forced."""
        env = dict(os.environ)
        env.pop("ZUMBALO_HEADLESS", None)
        for forced in (False, True):
            folder = os.path.join(self.opts.work, "rip-headless" if forced else "rip-sdl")
            os.makedirs(folder, exist_ok=True)
            if forced:
                env["ZUMBALO_HEADLESS"] = "1"
            program = subprocess.Popen([self.opts.program, "-rip"], cwd=folder, env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            with ended(program):
                if not forced:
                    dismiss(wait_until(lambda: top_windows("-- TUNES EXTRACTED --"), 15, "the rip box")[0])
                _, errors = program.communicate(timeout=30)
            check(program.returncode == 1, f"rip mode ended with status {program.returncode}")
            printed = "-- TUNES EXTRACTED --: Enjoy :)" in errors
            check(printed == forced, f"forced headless {forced}, standard error: {errors.strip()[-300:]}")
            check(sorted(os.listdir(folder)) == TUNE_FILES, f"rip wrote {sorted(os.listdir(folder))}")
            check(all(os.path.getsize(os.path.join(folder, n)) > 0 for n in TUNE_FILES), "rip wrote an empty tune")

    def test_escape(self):
        """Escape ends the program with status 0."""
        with self.running() as program:
            self.focus(True)
            xdo("key", "Escape")
            status = finish(program, 10, " of Escape")
            check(status == 0, f"after Escape the program ended with status {status}")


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

    def show_log():
        log = os.path.join(opts.work, "program.log")
        if os.path.exists(log):
            print(open(log, errors="replace").read()[-2000:])
    failed = run_tests(suite, "xvfb", names, show_log)
    if failed:
        print(f"{len(failed)} of {len(names)} Xvfb tests failed: {' '.join(failed)}")
        return 1
    print(f"all {len(names)} Xvfb tests passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
