#!/usr/bin/env python3
"""End-to-end test of editing the list in a real X server (Xvfb): a database opened from the
command line; entries removed with the Delete key and through the context menu; one opened by
a double-click and one by Return after typing to find it, through a fake desktop opener; the
entry of a missing file dimmed; two files added in one Add file dialog; Save writing the list
back to the file it came from (its dialog starts there), byte for byte; and two more runs that
save that file back unchanged, its placeholder row left out.

usage: edit_list.py EXECUTABLE SCREENSHOT_FOLDER
"""

import os
import re
import stat
import subprocess
import sys
import time

import xdriver
from xdriver import Failure, database_bytes, expect_file, wait_for_file, wait_until

# Longer than Qt's double-click interval (400 ms without a desktop's setting).
DOUBLE_CLICK_PAUSE = 0.6

# Records each call's arguments, one file per call, and beside them, in a folder of their own,
# the startup notification id it was given. It stands in for both ways the program may reach the
# desktop's opener: xdg-open found on PATH, and the default application for text files that GIO
# looks up.
OPENER = """#!/bin/sh
printf '%s' "${DESKTOP_STARTUP_ID-}" > "$TESSARYN_OPENER_RECORDS-ids/$$"
out="$TESSARYN_OPENER_RECORDS/$$"
for arg in "$@"; do printf '%s\\0' "$arg"; done > "$out.part"
mv "$out.part" "$out"
"""


def install_fake_opener(env, root):
    bin_folder = os.path.join(root, "bin")
    records = os.path.join(root, "opened")
    os.makedirs(bin_folder)
    os.makedirs(records)
    os.makedirs(records + "-ids")
    opener = os.path.join(bin_folder, "xdg-open")
    with open(opener, "w") as out:
        out.write(OPENER)
    os.chmod(opener, stat.S_IRWXU)
    applications = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "fake-opener.desktop"), "w") as out:
        out.write("[Desktop Entry]\nType=Application\nName=Fake opener\n"
                  f"Exec={opener} %f\nMimeType=text/plain;\n")
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as out:
        out.write("[Default Applications]\ntext/plain=fake-opener.desktop\n")
    env["PATH"] = bin_folder + os.pathsep + env["PATH"]
    env["TESSARYN_OPENER_RECORDS"] = records
    return records


def opened_paths(records, before=()):
    """What the opener was handed, one list of arguments per call, leaving out the calls whose
    records are named in `before`. A record is named by its shell's process id, and ids say
    nothing of the order of calls: they wrap round, and 10048 sorts before 9969; so a later call
    is told from the earlier ones by the names seen before it, never by sorting."""
    calls = []
    for name in sorted(set(opener_records(records)) - set(before)):
        with open(os.path.join(records, name), "rb") as record:
            calls.append(record.read().split(b"\0")[:-1])
    return calls


def opener_records(records):
    """The names of the records of finished calls."""
    return [name for name in os.listdir(records) if not name.endswith(".part")]


def opener_calls(path):
    """What the opener may be handed for one Open File of `path`: GIO gives the desktop's
    program the path, xdg-open (the fallback) gets the URL."""
    return ([[path]], [[b"file://" + path]])


def list_lines(session, window):
    """The list's lines of text on the screen, top to bottom, as (kind, first pixel row):
    "text" in black, "dimmed" text in grey, and "selected" for the highlighted row. Pixel rows
    of one kind in a row make one line; a dimmed line may show as two."""
    shot = subprocess.run(["import", "-window", window.id, "-depth", "8", "rgb:-"],
                          capture_output=True).stdout
    _, _, width, height = window.geometry()
    if len(shot) != width * height * 3:
        return []
    menu = height - xdriver.DATABASE_CLIENT[1]
    list_left, list_top, list_width, list_height = xdriver.LIST_PLACE
    lines = []
    for y in range(menu + list_top + 2, menu + list_top + list_height - 2):
        start = (y * width + list_left + 4) * 3
        pixels = [shot[i:i + 3] for i in range(start, start + (list_width - 24) * 3, 3)]
        if sum(1 for r, g, b in pixels if b > r + 80) > 100:
            kind = "selected"
        elif any(max(p) < 60 for p in pixels):
            kind = "text"
        elif any(max(p) < 215 and max(p) - min(p) < 20 for p in pixels):
            kind = "dimmed"
        else:
            continue
        if lines and lines[-1][0] == kind and lines[-1][2] == y - 1:
            lines[-1][2] = y
        else:
            lines.append([kind, y, y])
    return [(kind, first) for kind, first, _ in lines]


def wait_for_lines(what, session, window, holds):
    """Waits until the kinds of the list's lines, top to bottom, satisfy `holds`; a failure
    says what was last seen."""
    seen = [None]

    def probe():
        seen[0] = list_lines(session, window)
        return holds([kind for kind, _ in seen[0]])
    try:
        wait_until(what, probe)
    except Failure as failure:
        raise Failure(f"{failure}; the list's lines were {seen[0]!r}") from None
    return seen[0]


def merged(kinds):
    """The kinds with repeats in a row taken as one."""
    return [kind for i, kind in enumerate(kinds) if i == 0 or kinds[i - 1] != kind]


def save_back(session, dtb, pid, shot):
    """File > Save after a command-line start: the dialog starts at the opened file with its
    name filled in, so Return takes it; Qt's own question before replacing a file, Yes."""
    session.menu_command(dtb, pid, "alt+f", "s")
    dialog = session.find("Save Database as ...", pid)
    session.screenshot(dialog, shot)
    session.keys(dialog, "Return")
    replace = wait_until("the replace question",
                         lambda: [w for w in session.visible_windows("Save Database as ...", pid)
                                  if w != dialog.id] or None)
    session.keys(xdriver.Window(replace[0], "replace question"), "alt+y")


def edit_list(executable, screenshots, root):
    session = xdriver.Session(screenshots)
    files = os.path.join(root, "files")
    os.makedirs(files)
    entries = []
    for name in ("alpha.txt", "beta.txt", "gamma.txt", "delta.txt", "epsilon.txt"):
        path = os.path.join(files, name)
        with open(path, "w") as out:
            out.write(name)
        entries.append(path.encode())
    alpha, beta, gamma, delta, epsilon = entries
    gone = os.path.join(files, "gone.txt").encode()
    entries = [alpha, beta, gamma, gone]
    lists = os.path.join(root, "lists")
    os.makedirs(lists)
    work = os.path.join(lists, "Work.dtb")
    with open(work, "wb") as out:
        out.write(database_bytes(entries))

    folder = os.path.join(root, "app")
    program_path = xdriver.copy_program(executable, folder)
    env = xdriver.desktop_environment(os.path.join(root, "home"))
    records = install_fake_opener(env, root)
    process = subprocess.Popen([program_path, work], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    try:
        dtb = session.find("Vexmoor -> " + work, process.pid)
        # Rows: DATABASE, alpha, beta, gamma, gone. The placeholder goes, then beta.
        session.click_list_row(dtb)
        session.keys(dtb, "Delete")
        session.keys(dtb, "Down", "Delete")
        session.screenshot(dtb, "after-delete")

        # alpha is the first row now; a double-click opens it. The first click of the pair
        # must come later than the double-click interval after the click that selected the
        # row, or the desktop counts the two as a double-click on the row removed since.
        time.sleep(DOUBLE_CLICK_PAUSE)
        left, top = dtb.client_origin(xdriver.DATABASE_CLIENT)
        xdriver.run("xdotool", "mousemove", str(left + 40), str(top + 8),
                    "click", "--repeat", "2", "--delay", "60", "1")
        calls = wait_until("the opener to be called", lambda: opened_paths(records))
        # GIO hands the desktop's program the path; xdg-open, the fallback, gets the URL.
        if calls not in opener_calls(alpha):
            raise Failure(f"the opener got {calls!r}, expected {opener_calls(alpha)!r}")
        # The launch carries the time of the double-click, so that a window manager gives the
        # opened program the focus.
        ids = [open(os.path.join(records + "-ids", name)).read()
               for name in os.listdir(records + "-ids")]
        if len(ids) != 1 or not re.fullmatch(rf"tessaryn-{process.pid}-\d+_TIME[1-9]\d*", ids[0]):
            raise Failure(f"the opener was given the startup ids {ids!r}")

        # Rows: alpha (selected), gamma, gone; the last one's text is grey.
        lines = wait_for_lines("the missing file's entry to be dimmed", session, dtb,
                               lambda kinds: merged(kinds) == ["selected", "text", "dimmed"])
        row_height = lines[1][1] - lines[0][1]
        session.screenshot(dtb, "missing-entry-dimmed")

        # Nothing is written until Save; Save asks for a name, starting at the file opened.
        expect_file(work, database_bytes(entries), "the file before Save")
        save_back(session, dtb, process.pid, "save-suggests-the-opened-file")
        wait_for_file(work, database_bytes([alpha, gamma, gone]),
                      "Save wrote the list without the removed entries")

        # Add file with two names in one dialog: they come after the others. Typed in the order
        # the dialog's own list sorts them, so whichever of the two it goes by, the order is
        # that one.
        session.click_database(dtb, "Add file ...")
        add = session.find("Datei hinzufügen ...", process.pid)
        session.type_text(add, files)
        session.keys(add, "Return")
        time.sleep(0.3)
        session.type_text(add, '"delta.txt" "epsilon.txt"')
        session.keys(add, "Return")
        session.wait_gone(add)
        session.settle_popups(process.pid)
        # The two new rows are selected, in one highlight, and the row before them no more.
        wait_for_lines("Add file to append both files, selected", session, dtb,
                       lambda kinds: merged(kinds) == ["text", "dimmed", "selected"])

        # Type to find, on the list (Add file left the focus on its button): "eps" selects
        # epsilon; Escape closes the field, and Return on the list opens the entry.
        session.click_list_row(dtb)
        session.keys(dtb, "e", "p", "s")
        # Rows: alpha, gamma, gone (dimmed), delta, epsilon: the selection has left alpha for
        # the last row.
        wait_for_lines("the find field to select epsilon", session, dtb,
                       lambda kinds: merged(kinds)[:4] == ["text", "dimmed", "text", "selected"])
        session.screenshot(dtb, "type-to-find")
        earlier = opener_records(records)
        session.keys(dtb, "Escape", "Return")
        calls = wait_until("the opener to be called again",
                           lambda: opened_paths(records, earlier))
        if calls not in opener_calls(epsilon):
            raise Failure(f"Return opened {calls!r}, expected {opener_calls(epsilon)!r}")

        # "Remove from List" in the context menu of gamma's row (the second): the fourth item,
        # after Open, Copy Path and Open Containing Folder.
        left, top = dtb.client_origin(xdriver.DATABASE_CLIENT)
        xdriver.run("xdotool", "mousemove", str(left + 40), str(top + row_height + row_height // 2),
                    "click", "3")
        menu = wait_until("the context menu", lambda: session.popups(process.pid) or None)
        session.screenshot(xdriver.Window(menu[0], "context menu"), "context-menu")
        xdriver.run("xdotool", "key", "Down", "Down", "Down", "Down", "Return")
        session.settle_popups(process.pid)

        save_back(session, dtb, process.pid, "save-again")
        wait_for_file(work, database_bytes([alpha, gone, delta, epsilon]),
                      "Save wrote the added files and left out the one removed")

        session.click_database(dtb, "Exit")
        process.wait(timeout=xdriver.TIMEOUT)
        if process.returncode != 0:
            raise Failure(f"the program ended with {process.returncode}")

        # Opened again and saved back as it is, in two runs: the placeholder row above the
        # entries stays out of the file, which keeps its bytes.
        kept = database_bytes([alpha, gone, delta, epsilon])
        for run in range(2):
            process = subprocess.Popen([program_path, work], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT)
            dtb = session.find("Vexmoor -> " + work, process.pid)
            replaced = os.stat(work).st_ino
            save_back(session, dtb, process.pid, f"save-back-unchanged-{run}")
            # A save puts a new file in the old one's place.
            wait_until("the save back to end", lambda: os.stat(work).st_ino != replaced)
            expect_file(work, kept, f"the file after saving it back unchanged (run {run + 1})")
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
        "edit-list", lambda root: edit_list(executable, screenshots, root), screenshots)


if __name__ == "__main__":
    sys.exit(main())
