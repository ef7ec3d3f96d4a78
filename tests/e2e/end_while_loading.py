#!/usr/bin/env python3
"""End-to-end test of End while a large database loads, in a real X server (Xvfb): a database
of millions of entries opened from the command line, its reads slowed (a preloaded stand-in
for read(2), as a slow disk would be) so that the load runs for seconds on any machine. End is
pressed again and again from the first paint on, in bursts 25 ms apart; after each burst the
selected row must show whole in the list: its highlight as high as a row, inside the list.
Once the load has ended, End selects the file's last entry, read over the accessibility bus
from the row under the highlight.

usage: end_while_loading.py EXECUTABLE SLOW_READS_MODULE SCREENSHOT_FOLDER

TESSARYN_E2E_END_ENTRIES sets the number of entries (3,000,000 unless set), and
TESSARYN_E2E_READ_PAUSE_US the pause before each read of the file (25,000 µs; the program
reads it in 1 MiB pieces).
"""

import os
import random
import subprocess
import sys

import xdriver
from xdriver import Failure, wait_until

ENTRIES = int(os.environ.get("TESSARYN_E2E_END_ENTRIES", "3000000"))
READ_PAUSE_US = int(os.environ.get("TESSARYN_E2E_READ_PAUSE_US", "25000"))
# A burst is what a person holding End, or pressing it fast, sends between two looks.
MOST_PRESSES = 4
PRESS_GAP_MS = 25
# Seen while the load still ran, or the test would not test what it says.
LEAST_ROUNDS_DURING_LOAD = 5


def entry(number):
    return f"/srv/archive/folder {number % 20011:05d}/entry {number:08d}.txt"


def write_database(path, count):
    """count entries, scrambled: every byte XOR 0x80, then CR LF (the entries are ASCII, so a
    scrambled line feed, 0x8A, stands only where a line ends)."""
    flip = bytes(b ^ 0x80 for b in range(256))
    step = 200_000
    with open(path, "wb") as out:
        for start in range(0, count, step):
            text = "".join(entry(n) + "\n" for n in range(start, min(count, start + step)))
            out.write(text.encode().translate(flip).replace(b"\x8a", b"\r\n"))


def selected_bands(window):
    """The highlighted rows of the list on the screen, as (first, last) pixel rows of the
    window, top to bottom, and the list's inner bottom pixel row; None while it cannot be read."""
    shot = subprocess.run(["import", "-window", window.id, "-depth", "8", "rgb:-"],
                          capture_output=True).stdout
    _, _, width, height = window.geometry()
    if len(shot) != width * height * 3:
        return None
    menu = height - xdriver.DATABASE_CLIENT[1]
    left, top, list_width, list_height = xdriver.LIST_PLACE
    bands = []
    for y in range(menu + top, menu + top + list_height):
        start = (y * width + left + 4) * 3
        pixels = [shot[i:i + 3] for i in range(start, start + (list_width - 40) * 3, 3)]
        if sum(1 for r, g, b in pixels if b > r + 80) > (list_width - 40) // 2:
            if bands and bands[-1][1] == y - 1:
                bands[-1][1] = y
            else:
                bands.append([y, y])
    return [tuple(band) for band in bands]


class ListOnTheBus:
    """The window's list as the accessibility bus shows it to a screen reader."""

    def __init__(self, pid, title):
        import gi  # Debian's python3-gi, with gir1.2-atspi-2.0
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        Atspi.init()
        self.atspi = Atspi
        self.list = wait_until("the list on the accessibility bus",
                               lambda: self.find(pid, title))

    def find(self, pid, title):
        Atspi = self.atspi

        def search(accessible, depth):
            if accessible.get_role() == Atspi.Role.LIST:
                return accessible
            if depth > 8:
                return None
            for i in range(accessible.get_child_count()):
                child = accessible.get_child_at_index(i)
                found = search(child, depth + 1) if child is not None else None
                if found is not None:
                    return found
            return None

        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(i)
            if application is None or application.get_process_id() != pid:
                continue
            for j in range(application.get_child_count()):
                window = application.get_child_at_index(j)
                if window is not None and window.get_name() == title:
                    found = search(window, 0)
                    if found is not None:
                        return found
        return None

    def name_at(self, x, y):
        item = self.list.get_accessible_at_point(x, y, self.atspi.CoordType.SCREEN)
        return item.get_name() if item is not None else None


def database_window(session, title, pid):
    """The database window itself: the load's progress box has the same caption."""
    def probe():
        for wid in session.visible_windows(title, pid):
            window = xdriver.Window(wid, title)
            if window.geometry()[2] == xdriver.DATABASE_CLIENT[0]:
                return window
        return None
    return wait_until("the database window", probe)


def move_aside(session, title, pid, window):
    """Moves the load's progress box off the list, as a person would who wants to see it."""
    for wid in session.visible_windows(title, pid):
        if wid != window.id:
            x, y, _, _ = xdriver.Window(wid, title).geometry()
            if (x, y) != (0, 0):
                xdriver.run("xdotool", "windowmove", wid, "0", "0", check=False)


def end_while_loading(executable, preload, screenshots, root):
    session = xdriver.Session(screenshots)
    work = os.path.join(root, "Huge.dtb")
    write_database(work, ENTRIES)
    last = entry(ENTRIES - 1)
    folder = os.path.join(root, "app")
    program_path = xdriver.copy_program(executable, folder)
    env = xdriver.desktop_environment(os.path.join(root, "home"))
    xdriver.preload(env, preload)
    env["TESSARYN_SLOW_READS"] = f"{READ_PAUSE_US}:{work}"
    title = "Vexmoor -> " + work
    process = subprocess.Popen([program_path, work], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    try:
        dtb = database_window(session, title, process.pid)
        wait_until("the list's first paint", lambda: selected_bands(dtb) is not None)
        bus = ListOnTheBus(process.pid, title)

        # Home selects the first row, at the top of the list: its highlight is a row's height.
        session.keys(dtb, "Home")
        bands = wait_until("the first row selected", lambda: selected_bands(dtb))
        first, bottom = bands[0]
        row_height = bottom - first + 1
        list_top = dtb.geometry()[3] - xdriver.DATABASE_CLIENT[1] + xdriver.LIST_PLACE[1]
        if first > list_top + 3 or row_height < 8:
            raise Failure(f"the first row's highlight is rows {bands}, the list starts at "
                          f"{list_top}")

        rounds = during_load = 0
        seen = [None]

        def shown_whole():
            move_aside(session, title, process.pid, dtb)
            seen[0] = selected_bands(dtb)
            if not seen[0] or len(seen[0]) != 1:
                return None
            top, bottom = seen[0][0]
            return seen[0][0] if bottom - top + 1 == row_height else None

        while True:
            presses = random.randint(1, MOST_PRESSES)
            xdriver.run("xdotool", "windowfocus", "--sync", dtb.id, "key", "--clearmodifiers",
                        "--delay", str(PRESS_GAP_MS), *(["End"] * presses))
            try:
                band = wait_until("the selected row to show whole", shown_whole, timeout=10)
            except Failure:
                session.screenshot(dtb, "row-not-whole")
                raise Failure(f"after {rounds} rounds of End ({during_load} during the load) "
                              f"the selected row is not shown whole: the highlight is at "
                              f"{seen[0]}, a row is {row_height} pixels high") from None
            rounds += 1
            x, y, _, _ = dtb.geometry()
            name = bus.name_at(x + 40, y + (band[0] + band[1]) // 2)
            if name == last:
                break
            during_load += 1
            if rounds > 2000:
                raise Failure(f"the last entry never came: the row under the highlight is "
                              f"{name!r}, expected {last!r}")
        session.screenshot(dtb, "end-after-the-load")
        print(f"{rounds} rounds of End, {during_load} of them while the load ran; a row is "
              f"{row_height} pixels high")
        if during_load < LEAST_ROUNDS_DURING_LOAD:
            raise Failure(f"only {during_load} rounds of End came while the load ran; slow its "
                          f"reads more (TESSARYN_E2E_READ_PAUSE_US)")
    finally:
        process.kill()
        output = process.communicate()[0]
        if output:
            sys.stdout.buffer.write(output)


def main():
    executable, preload, screenshots = (os.path.abspath(a) for a in sys.argv[1:4])
    return xdriver.run_scenario(
        "end-while-loading", lambda root: end_while_loading(executable, preload, screenshots, root),
        screenshots, accessibility=True)


if __name__ == "__main__":
    sys.exit(main())
