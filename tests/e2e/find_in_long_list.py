#!/usr/bin/env python3
"""End-to-end test of type to find in a long list, in a real X server (Xvfb): a database of
10,002 entries opened from the command line; typing a text that only rows near the end hold
selects the first of them, and Down the next. Each time the selected row must be on the screen
where the list shows it, above the find field that opens over the list's lower edge: the row's
place is read over the accessibility bus, as a screen reader reads it, and the pixels there
must be the selection's highlight, not the find field drawn over it.

usage: find_in_long_list.py EXECUTABLE SCREENSHOT_FOLDER
"""

import os
import subprocess
import sys

import xdriver
from xdriver import Failure, database_bytes, wait_until

ENTRIES = 10_002
# Rows of the list (the placeholder "DATABASE" comes first, then the entries in file order).
NEEDLES = {9_990: b"/home/ann/sewing/needle one.txt", 9_999: b"/home/ann/sewing/needle two.txt"}


def atspi():
    import gi  # Debian's python3-gi, with gir1.2-atspi-2.0
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    Atspi.init()
    return Atspi


def accessible_list(Atspi, pid, name):
    """The program's accessible object of this name, looked for below its windows; a list's
    thousands of rows are not walked through."""
    def walk(accessible):
        if accessible.get_name() == name:
            return accessible
        count = accessible.get_child_count()
        if count > 200:
            return None
        for i in range(count):
            child = accessible.get_child_at_index(i)
            found = child is not None and walk(child)
            if found:
                return found
        return None

    def probe():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(i)
            if application is not None and application.get_process_id() == pid:
                return walk(application)
        return None
    return wait_until(f"{name!r} on the accessibility bus", probe)


def screen_rect(Atspi, accessible):
    extents = accessible.get_extents(Atspi.CoordType.SCREEN)
    return extents.x, extents.y, extents.width, extents.height


def highlighted_share(window, rect):
    """The share of the pixels inside `rect` (screen coordinates, a 2-pixel edge left out)
    that show the selection's blue highlight."""
    shot = subprocess.run(["import", "-window", window.id, "-depth", "8", "rgb:-"],
                          capture_output=True).stdout
    wx, wy, width, height = window.geometry()
    if len(shot) != width * height * 3:
        return 0.0
    x, y, w, h = rect
    blue = total = 0
    for row in range(y - wy + 2, y - wy + h - 2):
        for column in range(x - wx + 2, x - wx + w - 2):
            if not (0 <= row < height and 0 <= column < width):
                continue
            r, g, b = shot[(row * width + column) * 3:(row * width + column) * 3 + 3]
            total += 1
            blue += b > r + 80
    return blue / total if total else 0.0


def check_match_shown(Atspi, session, dtb, entries_list, row, shot):
    """The row is selected, inside the list as the screen shows it, and painted as selected."""
    item = entries_list.get_child_at_index(row)
    if item is None or item.get_name() != NEEDLES[row].decode():
        raise Failure(f"row {row} on the accessibility bus is {item and item.get_name()!r}")
    wait_until(f"row {row} to be selected",
               lambda: item.get_state_set().contains(Atspi.StateType.SELECTED))
    lx, ly, lw, lh = screen_rect(Atspi, entries_list)
    seen = {}

    def shown():
        seen["rect"] = rect = screen_rect(Atspi, item)
        x, y, w, h = rect
        if h <= 0 or y < ly or y + h > ly + lh:
            return False
        seen["share"] = share = highlighted_share(dtb, rect)
        return share > 0.6
    try:
        wait_until(f"row {row} to show highlighted inside the list", shown)
    except Failure as failure:
        raise Failure(f"{failure}: the row is at {seen.get('rect')}, the list at "
                      f"{(lx, ly, lw, lh)}, {seen.get('share', 0):.0%} of the row "
                      "highlighted") from None
    session.screenshot(dtb, shot)


def find_in_long_list(executable, screenshots, root):
    Atspi = atspi()
    session = xdriver.Session(screenshots)
    entries = [f"/srv/archive/folder {i % 97}/file {i}.txt".encode() for i in range(ENTRIES)]
    for row, entry in NEEDLES.items():
        entries[row - 1] = entry
    database = os.path.join(root, "Long.dtb")
    with open(database, "wb") as out:
        out.write(database_bytes(entries))
    program_path = xdriver.copy_program(executable, os.path.join(root, "app"))
    env = xdriver.desktop_environment(os.path.join(root, "home"))
    process = subprocess.Popen([program_path, database], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    try:
        dtb = session.find("Vexmoor -> " + database, process.pid)
        entries_list = accessible_list(Atspi, process.pid, "Entries")
        wait_until("the whole list to be loaded",
                   lambda: entries_list.get_child_count() == ENTRIES + 1)
        session.click_list_row(dtb)
        session.type_text(dtb, "needle")
        first, second = sorted(NEEDLES)
        check_match_shown(Atspi, session, dtb, entries_list, first, "first-match")
        session.keys(dtb, "Down")
        check_match_shown(Atspi, session, dtb, entries_list, second, "next-match")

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
        "find-in-long-list", lambda root: find_in_long_list(executable, screenshots, root),
        screenshots, accessibility=True)


if __name__ == "__main__":
    sys.exit(main())
