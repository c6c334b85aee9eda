#!/usr/bin/env python3
"""Starts the standalone app on the current X display, takes a screenshot of the screen once the
page has asked to be shown, and checks it: the title bar carries the product name in white and
gold on dark grey, and the window shows the page (its gold faceplate on the dark background). Then quits the app with SIGINT
and checks that no web-view child process outlived it.

Usage: screenshot.py APP ARTEFACT_DIR
The screenshot and the app's standard error stream are kept in ARTEFACT_DIR.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from app_screen import fail, is_running, quit_with, read_png, windows_named

GOLD = (0xD4, 0xAF, 0x37)
WHITE = (0xFF, 0xFF, 0xFF)
TITLE_GREY = (0x3A, 0x3A, 0x3A)
PAGE_DARK = (0x1A, 0x1A, 0x1A)


def is_faceplate_gold(p):
    """The faceplate's brushed gold, from its light corner (#E8C547) to its dark one (#B8860B)."""
    r, g, b = p
    return r >= 150 and 100 <= g <= 215 and b <= 110 and r - b >= 90


def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def shows_page(shot, geometry):
    """Whether the window in the decoded screenshot shows the painted page: mostly gold faceplate, some dark."""
    width, height, rows = shot
    x0, y0, w, h = geometry
    x0, y0 = max(0, x0), max(0, y0)
    pixels = [p for row in rows[y0:min(height, y0 + h)] for p in row[x0:min(width, x0 + w)]]
    faceplate = sum(1 for p in pixels if is_faceplate_gold(p))
    dark = sum(1 for p in pixels if near(p, PAGE_DARK, 10))
    return faceplate >= len(pixels) * 0.3 and dark >= len(pixels) * 0.1


def window_geometry():
    """Geometry (x, y, w, h) of the top-level window named "Voltbloom", or None."""
    for _, x, y, w, h in windows_named("Voltbloom"):
        if w > 200 and h > 200:
            return x, y, w, h
    return None


def web_view_children(pid):
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = open("/proc/%s/stat" % entry).read()
            command = open("/proc/%s/cmdline" % entry, "rb").read().replace(b"\0", b" ")
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[1]) == pid and b"--juce-gtkwebkitfork-child" in command:
            children.append(int(entry))
    return children


def main():
    app, artefacts = sys.argv[1], sys.argv[2]
    os.makedirs(artefacts, exist_ok=True)
    screenshot = os.path.join(artefacts, "voltbloom-app.png")
    log_path = os.path.join(artefacts, "voltbloom-app-stderr.log")

    home = tempfile.mkdtemp(prefix="voltbloom-screenshot-")
    env = dict(os.environ, HOME=home)
    env.pop("XDG_CONFIG_HOME", None)

    with open(log_path, "wb") as log:
        process = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=log)
    try:
        geometry, deadline = None, time.time() + 60
        while geometry is None and time.time() < deadline and process.poll() is None:
            time.sleep(0.2)
            geometry = window_geometry()
        if geometry is None:
            fail("no Voltbloom window appeared")

        # The page's own reveal (its "Layout stable" line); the splash may have ended earlier by
        # the editor's fallback while the page was still loading.
        revealed = False
        while not revealed and time.time() < deadline and process.poll() is None:
            text = open(log_path, "rb").read().decode("utf-8", "replace")
            revealed = "WEBVIEW_TIMING: Layout stable" in text and (
                "TIMING: hideLoadingOverlay called" in text or "TIMING: Splash complete (timer fallback)" in text)
            time.sleep(0.2)
        if not revealed:
            fail("the page never revealed itself")

        # The web view paints the page some time after the reveal: shoot until the window shows
        # it (or half a minute has passed); the checks below read the last shot.
        paint_deadline = time.time() + 30
        while True:
            geometry = window_geometry() or geometry
            subprocess.run(["import", "-window", "root", "-depth", "8", "PNG24:" + screenshot], check=True)
            shot = read_png(screenshot)
            if shows_page(shot, geometry) or time.time() > paint_deadline or process.poll() is not None:
                break
            time.sleep(0.5)
        children = web_view_children(process.pid)
    finally:
        status = quit_with(process, signal.SIGINT, "SIGINT")
        shutil.rmtree(home, ignore_errors=True)

    if not children:
        fail("the app ran no web-view child")
    # The children end with the app, not at the same instant.
    survivors, deadline = children, time.time() + 10
    while survivors and time.time() < deadline:
        time.sleep(0.1)
        survivors = [pid for pid in children if is_running(pid)]
    if survivors:
        fail("web-view child processes outlived the app: %s" % survivors)
    print("app exited with status %d; web-view children %s ended with it" % (status, children))

    width, height, rows = shot
    x0, y0, w, h = geometry
    x0, y0 = max(0, x0), max(0, y0)
    region = [row[x0:min(width, x0 + w)] for row in rows[y0:min(height, y0 + h)]]

    # The title bar: the top rows that are mostly the title-bar grey.
    title_rows = []
    for y, row in enumerate(region[:60]):
        if sum(1 for p in row if p == TITLE_GREY) > len(row) // 3:
            title_rows.append(y)
    if not title_rows:
        fail("no dark grey title bar at the top of the window")
    title = [region[y] for y in range(title_rows[0], title_rows[-1] + 1)]
    gold = [x for row in title for x, p in enumerate(row) if near(p, GOLD, 24)]
    if len(gold) < 30:
        fail("the title bar shows no gold (found %d pixels)" % len(gold))
    # "Volt" in white directly left of "bloom" in gold (the bar's buttons are white too, elsewhere).
    gold_left, gold_right = min(gold), max(gold)
    reach = int(1.2 * (gold_right - gold_left))
    white = [x for row in title for x, p in enumerate(row)
             if near(p, WHITE, 24) and gold_left - reach <= x < gold_left]
    if len(white) < 30:
        fail("no white 'Volt' directly left of the gold (found %d pixels)" % len(white))
    centre = (min(white) + gold_right) / 2.0
    if abs(centre - w / 2.0) > 12:
        fail("the title is not centred on the bar (centre %.1f of %d)" % (centre, w))

    # Below the title bar: the page itself, not the splash: the gold faceplate fills the middle
    # and the page's near-black the meter strips and the collapsed circuit panel.
    body = region[title_rows[-1] + 1:]
    total = sum(len(row) for row in body)
    faceplate = sum(1 for row in body for p in row if is_faceplate_gold(p))
    dark = sum(1 for row in body for p in row if near(p, PAGE_DARK, 10))
    if faceplate < total * 0.3:
        fail("the window does not show the page's gold faceplate (%d of %d pixels)" % (faceplate, total))
    if dark < total * 0.1:
        fail("the window does not show the page's dark background (%d of %d pixels)" % (dark, total))

    print("PASS: title bar %d rows with %d gold and %d white pixels; %.0f%% of the window faceplate gold, %.0f%% dark;"
          " screenshot %s" % (len(title_rows), len(gold), len(white), 100.0 * faceplate / total, 100.0 * dark / total,
                              screenshot))

if __name__ == "__main__":
    main()
