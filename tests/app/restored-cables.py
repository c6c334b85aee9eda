#!/usr/bin/env python3
"""Cables survive a restart on screen, not only in the sound. Starts the standalone app on the
current X display with a private HOME, opens the patchbay, draws cables 3 -> 6 and 5 -> 8 and the
guitar cable to LOW with the pointer, quits with SIGTERM, starts the app again with the same HOME,
opens the patchbay and checks on screenshots that every cable is drawn along its path between its
jacks, and that drawing them sent nothing back to the processor.

Usage: restored-cables.py APP ARTEFACT_DIR
The screenshots and both runs' standard error streams are kept in ARTEFACT_DIR.
"""

import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from app_screen import fail, quit_with, read_png, windows_named

# The page's own layout, in its unscaled CSS pixels: the patchbay panel's corner with the circuit
# panel collapsed, its toggle's centre, and the jack centres inside the panel.
PANEL_CORNER = (484, 73)
TOGGLE_CENTRE = (524, 93)
JACKS = {"guitar-signal": (91, 89), "node-2": (128, 150), "node-3": (58, 215), "node-5": (58, 280),
         "node-6": (128, 280), "node-8": (128, 345)}
CABLES = [("node-3", "node-6", "ROUTING: CONNECTED 2 -> 5"), ("node-5", "node-8", "ROUTING: CONNECTED 4 -> 7"),
          ("guitar-signal", "node-2", "Set input_dest index to 2")]
JACK_RADIUS = 21
NATURAL_HEIGHT = 722


def cable_points(x1, y1, x2, y2):
    """Points along the cable the page draws from (x1, y1) to (x2, y2), in panel pixels."""
    h, v = abs(x2 - x1), abs(y2 - y1)
    up, right = y2 < y1, x2 > x1
    side = (-1 if up else 1) * (36 + 0.12 * v)
    droop = min(0.3 * max(h, v) + 15, 80)
    if v > 2 * h:
        controls = [(x1 + side, (y1 + y2) / 2)] * 2
    elif h > 2 * v:
        arch = min(y1, y2) - droop if right else max(y1, y2) + droop
        controls = [(x1 + 0.25 * (x2 - x1), arch), (x1 + 0.75 * (x2 - x1), arch)]
    else:
        arch = (y1 + y2) / 2 + (-0.4 * droop if right else 0.4 * droop)
        controls = [(x1 + 0.25 * (x2 - x1) + 0.4 * side, arch), (x1 + 0.75 * (x2 - x1) + 0.4 * side, arch)]
    (cx1, cy1), (cx2, cy2) = controls
    points = []
    for step in range(1, 40):
        t = step / 40.0
        u = 1 - t
        x = u ** 3 * x1 + 3 * u * u * t * cx1 + 3 * u * t * t * cx2 + t ** 3 * x2
        y = u ** 3 * y1 + 3 * u * u * t * cy1 + 3 * u * t * t * cy2 + t ** 3 * y2
        # Off the jacks (their sockets are dark too) and off the arrow, which sits at a quarter.
        if min(math.dist((x, y), (x1, y1)), math.dist((x, y), (x2, y2))) > JACK_RADIUS + 6 and abs(t - 0.25) > 0.08:
            points.append((x, y))
    return points


def stderr_text(path):
    return open(path, "rb").read().decode("utf-8", "replace")


def wait_for(condition, what, timeout=60.0, process=None):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        if process is not None and process.poll() is not None:
            fail("the app ended (status %s) while waiting for %s" % (process.returncode, what))
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def web_view():
    """Screen geometry (x, y, w, h) of the web view: the innermost large window named "Voltbloom"."""
    views = [window for window in windows_named("Voltbloom") if window[3] > 200 and window[4] > 200]
    return max(views)[1:] if len(views) > 1 else None


class Page:
    """The page on screen: where a point of the page or of the patchbay panel is, and its colour."""

    def __init__(self, geometry, natural_width):
        self.x, self.y, self.w, self.h = geometry
        self.scale = min(self.w / natural_width, self.h / NATURAL_HEIGHT)

    def screen(self, point, in_panel=False):
        px, py = point
        if in_panel:
            px, py = px + PANEL_CORNER[0], py + PANEL_CORNER[1]
        return int(round(self.x + px * self.scale)), int(round(self.y + py * self.scale))

    def shoot(self, path):
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y),
                        "-depth", "8", "PNG24:" + path], check=True)
        _, _, rows = read_png(path)
        return rows

    def is_dark_near(self, rows, point):
        """A cable's near-black within two pixels of a panel point."""
        sx, sy = self.screen(point, in_panel=True)
        sx, sy = sx - self.x, sy - self.y
        return any(max(rows[y][x]) < 70 for y in range(sy - 2, sy + 3) for x in range(sx - 2, sx + 3)
                   if 0 <= y < len(rows) and 0 <= x < len(rows[0]))


def xdotool(*arguments):
    subprocess.run(["xdotool"] + [str(a) for a in arguments], check=True)


def start(app, env, log_path):
    with open(log_path, "wb") as log:
        process = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=log)
    wait_for(lambda: "TIMING: hideLoadingOverlay called" in stderr_text(log_path), "the page's reveal", process=process)
    wait_for(web_view, "the web view's window", process=process)
    return process


def open_patchbay(process, artefacts, name):
    """Presses the patchbay's toggle and waits until the wider window shows its jacks."""
    page = Page(web_view(), 604)
    xdotool("mousemove", *page.screen(TOGGLE_CENTRE))
    xdotool("click", 1)

    def jacks_shown():
        view = web_view()
        if view is None or view[2] / view[3] < 700.0 / NATURAL_HEIGHT:
            return None
        wide = Page(view, 726)
        rows = wide.shoot(os.path.join(artefacts, name))
        # A shown jack has its dark socket at its centre; a hidden one shows the panel's chrome.
        return wide if all(wide.is_dark_near(rows, centre) for centre in JACKS.values()) else None

    return wait_for(jacks_shown, "the opened patchbay's jacks", timeout=30, process=process)


def quit_with_sigterm(process):
    status = quit_with(process, signal.SIGTERM, "SIGTERM")
    if status != 0:
        fail("the app exited with status %d on SIGTERM" % status)


def cable_pixels(page, rows, points):
    return [point for point in points if page.is_dark_near(rows, point)]


def main():
    app, artefacts = sys.argv[1], sys.argv[2]
    os.makedirs(artefacts, exist_ok=True)
    home = tempfile.mkdtemp(prefix="voltbloom-restored-cables-")
    env = dict(os.environ, HOME=home)
    env.pop("XDG_CONFIG_HOME", None)
    first_log = os.path.join(artefacts, "restored-cables-first-run.log")
    second_log = os.path.join(artefacts, "restored-cables-second-run.log")
    paths = {(a, b): cable_points(*JACKS[a], *JACKS[b]) for a, b, _ in CABLES}

    process = None
    try:
        # First run: draw both cables with the pointer.
        process = start(app, env, first_log)
        page = open_patchbay(process, artefacts, "restored-cables-before.png")
        before = page.shoot(os.path.join(artefacts, "restored-cables-before.png"))
        # Where the cables will run, the panel shows no near-black before they are drawn.
        for (a, b), points in paths.items():
            if cable_pixels(page, before, points):
                fail("the panel is already dark where %s -> %s will run" % (a, b))

        for source, target, line in CABLES:
            xdotool("mousemove", *page.screen(JACKS[source], in_panel=True))
            xdotool("mousedown", 1)
            sx, sy = page.screen(JACKS[source], in_panel=True)
            tx, ty = page.screen(JACKS[target], in_panel=True)
            for step in range(1, 11):
                xdotool("mousemove", sx + (tx - sx) * step // 10, sy + (ty - sy) * step // 10)
                time.sleep(0.03)  # paces the moves as a hand would; nothing is asserted on it
            xdotool("mouseup", 1)
            wait_for(lambda: line in stderr_text(first_log), "'%s' from the drag" % line, timeout=10, process=process)

        drawn = page.shoot(os.path.join(artefacts, "restored-cables-drawn.png"))
        for (a, b), points in paths.items():
            if len(cable_pixels(page, drawn, points)) != len(points):
                fail("the cable %s -> %s drawn with the pointer is not where its path runs" % (a, b))
        quit_with_sigterm(process)
        process = None

        # Second run, same HOME: the cables come back with the state and are drawn.
        process = start(app, env, second_log)
        page = open_patchbay(process, artefacts, "restored-cables-after.png")

        def every_cable_shown():
            rows = page.shoot(os.path.join(artefacts, "restored-cables-after.png"))
            return all(len(cable_pixels(page, rows, points)) == len(points) for points in paths.values())

        deadline = time.time() + 10
        while not every_cable_shown():
            if time.time() > deadline:
                rows = page.shoot(os.path.join(artefacts, "restored-cables-after.png"))
                found = {"%s -> %s" % key: "%d of %d" % (len(cable_pixels(page, rows, points)), len(points))
                         for key, points in paths.items()}
                fail("after the restart the opened patchbay does not show every cable along its path: %s" % found)
            time.sleep(0.2)

        second = stderr_text(second_log)
        for word in ("ROUTING: CONNECTED", "ROUTING: DISCONNECTED", "setInputDest called"):
            if word in second:
                fail("drawing the restored cables sent '%s' back" % word)
        quit_with_sigterm(process)
        process = None
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(home, ignore_errors=True)

    print("PASS: %d cables drawn with the pointer, kept through SIGTERM and drawn again at the next start" % len(CABLES))


if __name__ == "__main__":
    main()
