#!/usr/bin/env python3
"""The Windows executable under Wine and Xvfb, driven from outside like a user would.

Expects the environment that scripts/stages/60-wine.sh prepares: DISPLAY on an Xvfb screen,
WINEPREFIX with a running wineserver, HOME holding an ALSA configuration whose default PCM is
the null plugin. Every wait has a timeout; the first failed check ends that test, the others
still run, and the exit status is 1 when any failed.
"""
import argparse
import contextlib
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from xdesk import (BUTTONS, FACE_H, FACE_W, TICKER_BAND, TITLE, TUNE_FILES, TUNES, Desk, check, check_cpu,
                   check_hand_cursor, click, drag, ended, finish, focus, geometry, mask_from_rects, peak_memory_kb,
                   read_or_empty, root_id, run, run_tests, screenshot, title, wait_until, windows_named, xdo)

CLASS = "disk"
# A limit on the program's CPU share of one core, so that a regression shows. Each repaint runs
# three BeginPaint calls (the skin's handler, the window's, the default procedure's), and for each
# Wine rebuilds the shaped window's visible region of 460 rectangles one rectangle at a time, about
# 1 ms; so the ticker's slides keep the share at 11-18 % here. At rest the loop and the sound
# threads alone take about 5 % (it was 25-35 % before only changed pixels were repainted).
CPU_LIMIT = 0.25
WS_POPUP = 0x80000000
WS_FRAME_BITS = 0x00C00000 | 0x00800000 | 0x00400000 | 0x00040000 | 0x00080000  # caption, border, dlgframe, thickframe, sysmenu

# ---- the Win32 side, seen from another Wine process -------------------------------------

class Suite(Desk):
    def __init__(self, opts):
        super().__init__(opts.resources)
        self.opts = opts
        self.work = opts.work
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
        self.started = time.monotonic()
        return subprocess.Popen(["wine", self.opts.exe, *args], cwd=cwd, env=env or os.environ,
                                stdout=log, stderr=subprocess.STDOUT)

    def fresh_folder(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def dismiss_box(self, caption, text):
        """Waits for the message box, checks its text and presses Enter on it."""
        xid = wait_until(lambda: windows_named(caption), 30, f'the "{caption}" box')[0]
        info = wait_until(lambda: self.wininfo("#32770", caption), 10, f'"{caption}" as a dialog')
        check(text in info["children"], f'"{caption}" box shows {info["children"]}, not "{text}"')
        focus(xid)
        wait_until(lambda: self.wininfo("#32770", caption).get("foreground") == "1", 10, f'"{caption}" to be active')
        xdo("key", "Return")

    @contextlib.contextmanager
    def window_run(self, name):
        """The program started in a fresh folder with its sound tapped; yields it and the X id of
        its main window, and kills it afterwards if it still runs."""
        env = self.tapped_sound(name)
        program = self.start([], self.fresh_folder("run-" + name), env)
        with ended(program):
            yield program, wait_until(lambda: windows_named(TITLE), 30, "the main window")[0]

    # -- the tests

    def test_rip(self):
        names = TUNE_FILES
        folder = self.fresh_folder("rip-wine")
        program = self.start(["-rip"], folder)
        try:
            wait_until(lambda: windows_named("-- TUNES EXTRACTED --"), 30, "the rip mode's box")
            check(self.wininfo(CLASS) is None, "rip mode created the main window")
            self.dismiss_box("-- TUNES EXTRACTED --", "Enjoy :)")
        finally:
            status = finish(program)
        check(status == 1, f"rip mode ended with status {status}, not 1")
        check(sorted(os.listdir(folder)) == names, f"rip wrote {sorted(os.listdir(folder))}")

        wine = {name: open(os.path.join(folder, name), "rb").read() for name in names}

        # The references: the archive unpacked by rar20, and the native program's own rip.
        missing = [what for what, path in (("rar20", self.opts.rar20), ("the native zumbalo", self.opts.native),
                                           ("the tune archive", self.opts.archive)) if not os.path.isfile(path)]
        check(not missing, f"rip comparison: {', '.join(missing)} not found")
        packed = self.fresh_folder("rip-rar20")
        for name in names:
            out = run([self.opts.rar20, "x", self.opts.archive, name, os.path.join(packed, name)], timeout=60)
            check(out.returncode == 0, f"rar20 x {name}: {out.stderr.strip()}")
        native = self.fresh_folder("rip-native")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        out = run([self.opts.native, "-rip"], timeout=60, cwd=native, env=env)
        check(out.returncode == 1, f"native rip ended with status {out.returncode}: {out.stderr.strip()}")
        check(sorted(os.listdir(native)) == names, f"native rip wrote {sorted(os.listdir(native))}")
        for name in names:
            want = open(os.path.join(packed, name), "rb").read()
            got = open(os.path.join(native, name), "rb").read()
            check(len(want) > 0, f"{name} is empty in the archive")
            check(wine[name] == want, f"{name}: Wine rip gives {len(wine[name])} bytes that differ from the archive's {len(want)}")
            check(got == want, f"{name}: native rip gives {len(got)} bytes that differ from the archive's {len(want)}")

    def test_command_line(self):
        """-rip is looked for in the whole command line, program path included, letter case as written."""
        holder = self.fresh_folder("old-rips")
        exe = os.path.join(holder, "zumbalo.exe")
        shutil.copyfile(self.opts.exe, exe)
        folder = self.fresh_folder("rip-by-path")
        program = subprocess.Popen(["wine", exe], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.dismiss_box("-- TUNES EXTRACTED --", "Enjoy :)")
        finally:
            status = finish(program)
        check(status == 1 and sorted(os.listdir(folder)) == TUNE_FILES,
              f"started from a folder named old-rips: status {status}, files {sorted(os.listdir(folder))}")

        folder = self.fresh_folder("upper-case")
        with ended(self.start(["-RIP", "/rip"], folder)) as program:
            wait_until(lambda: windows_named(TITLE), 30, "the main window for -RIP /rip")
            # Closed the way the system closes a program: WM_CLOSE, which the default procedure
            # turns into the window's destruction.
            out = run(["wine", self.opts.wininfo, "--close", CLASS])
            check("closed 1" in out.stdout, f"WM_CLOSE could not be posted: {out.stdout.strip()}")
            status = finish(program)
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
            wait_until(lambda: windows_named("Oh my..."), 30, 'the "Oh my..." box')
            check(self.wininfo(CLASS), "the main window is gone while the sound failure is shown")
            self.dismiss_box("Oh my...", "Unable to init BASS")
        finally:
            status = finish(program)
        check(status == 1, f"without sound output the program ended with status {status}, not 1")

    def test_window(self):
        baseline = screenshot()
        wx, wy = self.centred()
        expect = self.expected(baseline, wx, wy)
        with self.window_run("window") as (program, xid):
            shot = self.wait_for_picture(expect, wx, wy, 20, "artwork inside the outline, desktop elsewhere")
            print(f"  first painted frame {time.monotonic() - self.started:.2f} s after start")
            self.report_cpu(program.pid, "idle, before any tune")
            self.check_window(xid, wx, wy)
            first = self.band(shot, wx, wy)
            # A line rests for three seconds of its five, so a change can take that long to show.
            wait_until(lambda: self.band(screenshot(), wx, wy) != first, 8, "the ticker band to change", step=0.2)
            self.check_captions(xid, wx, wy)
            self.report_cpu(program.pid, "while a tune plays")
            print(f"  peak memory of the program: {peak_memory_kb(program.pid) / 1024:.1f} MiB")
            self.check_drag(xid, wx, wy, baseline)
            self.set_active(xid, True)
            xdo("key", "Escape")
            status = finish(program)
            check(status == 0, f"after Escape the program ended with status {status}, not 0")

    def test_ticker(self):
        """Over six seconds, which hold at least one slide however the first frame falls within its
        slot, every frame of the band is exactly what the ticker's rules draw at its time."""
        wx, wy = self.centred()
        with self.window_run("ticker"):
            self.wait_for_picture(self.expected(screenshot(), wx, wy), wx, wy, 20, "the window")
            seen = self.check_ticker_positions(wx, wy, self.started, 6)
            check(len(set(seen)) >= 2, f"the ticker showed only {sorted(set(seen))} over 6 s")
            print(f"  ticker: {len(set(seen))} placements seen over 6 s, each as its rules draw it")

    def test_buttons(self):
        """Pause and resume, the information box (which holds the ticker still), the close button."""
        wx, wy = self.centred()
        centre = lambda area: (wx + (area[0] + area[2]) // 2, wy + (area[1] + area[3]) // 2)
        info_area, pause_area, close_area = BUTTONS
        with self.window_run("buttons") as (program, xid):
            self.set_active(xid, True)
            click(*centre(TUNES[1][0]))
            wait_until(lambda: any(self.output_bytes()), 10, "sound after the click on tune 1")

            click(*centre(pause_area))
            self.wait_for_silence("silence after the pause button")
            heard = len(self.output_bytes())
            click(*centre(pause_area))
            wait_until(lambda: any(self.output_bytes()[heard:]), 10, "sound after the pause button again")

            click(*centre(info_area))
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
            click(*centre(close_area))
            status = finish(program)
            check(status == 0, f"after the close button the program ended with status {status}, not 0")

    def test_hand_cursor(self):
        """The hand over every head and button, the class's arrow elsewhere on the face."""
        with self.window_run("cursor"):
            wx, wy = self.centred()
            self.wait_for_picture(self.expected(screenshot(), wx, wy), wx, wy, 20, "the window")
            check_hand_cursor(wx, wy, self.empty_spot())

    def report_cpu(self, pid, what, seconds=10):
        """Prints the CPU time the program's process (all its threads) took per second of wall time
        and fails above a generous limit, so that a regression shows."""
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
        check(name == "zumbalo.exe", f"process {pid} is {name}, not the program")
        check_cpu(pid, "of the program " + what, seconds, CPU_LIMIT)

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
        check(geometry(xid) == (wx, wy, FACE_W, FACE_H), f"X window at {geometry(xid)}")
        check(title(xid) == TITLE, f'X window title "{title(xid)}"')

    def set_active(self, xid, active):
        """Wine deactivates its window when the X focus leaves it, so focus it first either way."""
        for target, state in [(xid, "1")] + ([] if active else [(root_id(), "0")]):
            focus(target)
            wait_until(lambda: (self.wininfo(CLASS) or {}).get("foreground") == state, 10,
                       "the main window to be " + ("active" if state == "1" else "inactive"))

    def window_title_when(self, xid, active):
        """Activates or deactivates the main window and returns its caption then."""
        self.set_active(xid, active)
        time.sleep(0.2)  # the activation message reaches the program at its next pass
        return title(xid)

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
        return read_or_empty(self.pcm)

    def check_captions(self, xid, wx, wy):
        caption = self.window_title_when(xid, False)
        check(caption == TITLE, f'inactive before any tune, the caption is "{caption}"')
        before = self.output_bytes()
        check(len(before) > 0, "the sound device has been given nothing since the program started")
        check(not any(before), "there was sound before any head was clicked")
        _, pause_area, _ = BUTTONS
        for index in (0, 3):
            (left, top, right, bottom), _, name = TUNES[index]
            self.window_title_when(xid, True)
            if index:
                # Sound after the click proves it was handled only if there was silence before it.
                # Wine activates a window when its thread takes the click, so a focus change made
                # before that would be undone.
                click(wx + (pause_area[0] + pause_area[2]) // 2, wy + (pause_area[1] + pause_area[3]) // 2)
                self.wait_for_silence("silence after the pause button")
            heard = len(self.output_bytes())
            click(wx + (left + right) // 2, wy + (top + bottom) // 2)
            wait_until(lambda: any(self.output_bytes()[heard:]), 10, f"sound after the click on tune {index}")
            want = f"[ {name} ] - {TITLE}"
            self.set_active(xid, False)
            wait_until(lambda: title(xid) == want, 10, f'the caption "{want}" (seen "{title(xid)}")')
            caption = self.window_title_when(xid, True)
            check(caption == TITLE, f'active while tune {index} plays, the caption is "{caption}"')
        self.last_tune = name

    def check_drag(self, xid, wx, wy, baseline):
        x, y = self.empty_spot()
        path = [(30, 0), (0, 25), (-12, 9), (47, -4), (-5, 10)]
        dx, dy = sum(p[0] for p in path), sum(p[1] for p in path)
        self.window_title_when(xid, True)
        drag(wx + x, wy + y, path)
        wait_until(lambda: geometry(xid) == (wx + dx, wy + dy, FACE_W, FACE_H), 10,
                   f"the window to move by ({dx}, {dy}); it is at {geometry(xid)}")
        box = tuple(int(v) for v in self.wininfo(CLASS)["window"].split())
        check(box[:2] == (wx + dx, wy + dy), f"Wine puts the dragged window at {box[:2]}")
        moved = self.expected(baseline, wx + dx, wy + dy)
        self.wait_for_picture(moved, wx + dx, wy + dy, 10, "the dragged window")
        caption = self.window_title_when(xid, False)
        want = f"[ {self.last_tune} ] - {TITLE}"
        check(caption == want, f'after a drag from an empty spot the caption is "{caption}", not "{want}"')


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True, help="zumbalo.exe")
    parser.add_argument("--native", required=True, help="the native program, for the rip comparison")
    parser.add_argument("--rar20", required=True, help="the archive tool, for the rip comparison")
    parser.add_argument("--archive", required=True, help="the unscrambled tune archive")
    parser.add_argument("--resources", required=True, help="folder with artwork.bmp, outline.rgn, font.bmp")
    parser.add_argument("--wininfo", required=True, help="wininfo.exe")
    parser.add_argument("--work", required=True, help="scratch folder")
    parser.add_argument("tests", nargs="*", help="tests to run (default: all)")
    opts = parser.parse_args()
    for key in ("exe", "native", "rar20", "archive", "wininfo", "work", "resources"):
        setattr(opts, key, os.path.abspath(getattr(opts, key)))

    suite = Suite(opts)
    names = opts.tests or ["rip", "command_line", "no_sound", "window", "ticker", "buttons", "hand_cursor"]
    failed = run_tests(suite, "wine", names)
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
