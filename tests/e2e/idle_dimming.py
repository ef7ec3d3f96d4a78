#!/usr/bin/env python3
"""End-to-end test of dimming in a real X server (Xvfb): a file listed in the database window
is deleted while the window sits idle, with nothing moved, typed or clicked; within seconds its
row turns grey, as a row whose file is gone shows. Only the screen is looked at, so nothing the
test does makes the window look at its rows again.

usage: idle_dimming.py EXECUTABLE SCREENSHOT_FOLDER
"""

import os
import subprocess
import sys
import time

import xdriver
from xdriver import Failure, database_bytes, wait_until

# Rows are asked again every 5 s while the window is shown; a margin for a loaded machine.
DIMMED_WITHIN = 12


def text_pixels(window, top, height):
    """(dark, grey) counts of the list's pixels in the band of pixel rows from `top` (below
    the list's top) on: dark for the usual black text, grey for dimmed text."""
    shot = subprocess.run(["import", "-window", window.id, "-depth", "8", "rgb:-"],
                          capture_output=True).stdout
    _, _, width, window_height = window.geometry()
    if len(shot) != width * window_height * 3:
        return None
    menu = window_height - xdriver.DATABASE_CLIENT[1]
    list_left, list_top, list_width, _ = xdriver.LIST_PLACE
    dark = grey = 0
    for y in range(menu + list_top + top, menu + list_top + top + height):
        for x in range(list_left + 3, list_left + list_width - 20):
            r, g, b = shot[(y * width + x) * 3:(y * width + x) * 3 + 3]
            if max(r, g, b) < 60:
                dark += 1
            elif max(r, g, b) < 200 and max(r, g, b) - min(r, g, b) < 20:
                grey += 1
    return dark, grey


def idle_dimming(executable, screenshots, root):
    session = xdriver.Session(screenshots)
    files = os.path.join(root, "files")
    os.makedirs(files)
    doomed = os.path.join(files, "soon gone.txt")
    kept = os.path.join(files, "kept.txt")
    for path in (doomed, kept):
        with open(path, "w") as out:
            out.write("x")
    database = os.path.join(root, "Idle.dtb")
    with open(database, "wb") as out:
        out.write(database_bytes([kept.encode(), doomed.encode()]))
    program_path = xdriver.copy_program(executable, os.path.join(root, "app"))
    env = xdriver.desktop_environment(os.path.join(root, "home"))
    # The pointer away from the list, where hovering could repaint a row.
    xdriver.run("xdotool", "mousemove", "5", "5")
    process = subprocess.Popen([program_path, database], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    try:
        dtb = session.find("Vexmoor -> " + database, process.pid)
        # Rows: DATABASE, kept, soon gone, all in black. A row's place is found from the text
        # on the screen: the pixel rows where each line of black text starts.
        def line_tops():
            tops, previous = [], False
            for y in range(0, 60):
                pixels = text_pixels(dtb, y, 1)
                dark = bool(pixels and pixels[0])
                if dark and not previous:
                    tops.append(y)
                previous = dark
            return tops if len(tops) >= 3 else None
        tops = wait_until("three lines of black text", line_tops)
        row_height = tops[1] - tops[0]
        # The upper part of a line: its capitals and small letters, not the descenders of the
        # line above it.
        band = (tops[2], row_height * 6 // 10)
        before = text_pixels(dtb, *band)
        session.screenshot(dtb, "before-delete")
        os.remove(doomed)
        deleted = time.monotonic()
        seen = [None]

        def dimmed():
            seen[0] = text_pixels(dtb, *band)
            return seen[0] is not None and seen[0][0] == 0 and seen[0][1] > 20
        try:
            wait_until("the row of the deleted file to turn grey", dimmed,
                       timeout=DIMMED_WITHIN, interval=0.2)
        except Failure as failure:
            raise Failure(f"{failure}; (dark, grey) pixels of the row: {seen[0]}, "
                          f"before the delete: {before}") from None
        took = time.monotonic() - deleted
        session.screenshot(dtb, "after-delete")
        kept_pixels = text_pixels(dtb, tops[1], row_height * 6 // 10)
        if not kept_pixels or kept_pixels[0] == 0:
            raise Failure(f"the row of the file still there is no longer black: {kept_pixels}")
        print(f"dimmed {took:.1f} s after the delete")

        session.click_database(dtb, "Exit")
        process.wait(timeout=xdriver.TIMEOUT)
        if process.returncode != 0:
            raise Failure(f"the program ended with {process.returncode}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    executable, screenshots = (os.path.abspath(a) for a in sys.argv[1:3])
    return xdriver.run_scenario(
        "idle-dimming", lambda root: idle_dimming(executable, screenshots, root), screenshots)


if __name__ == "__main__":
    sys.exit(main())
