#!/usr/bin/env python3
"""End-to-end test of editing the list in a real X server (Xvfb): a database opened from the
command line, entries removed with the Delete key, one opened by a double-click through a
fake desktop opener, and Save writing the list back to the file it came from, byte for byte.

usage: edit_list.py EXECUTABLE SCREENSHOT_FOLDER
"""

import os
import stat
import subprocess
import sys
import tempfile
import time

import xdriver
from xdriver import Failure, database_bytes, expect_file, wait_for_file, wait_until

# Longer than Qt's double-click interval (400 ms without a desktop's setting).
DOUBLE_CLICK_PAUSE = 0.6

# Records each call's arguments, one file per call. It stands in for both ways the program may
# reach the desktop's opener: xdg-open found on PATH, and the default application for text
# files that GIO looks up.
OPENER = """#!/bin/sh
out="$TESSARYN_OPENER_RECORDS/$$"
for arg in "$@"; do printf '%s\\0' "$arg"; done > "$out.part"
mv "$out.part" "$out"
"""


def install_fake_opener(env, root):
    bin_folder = os.path.join(root, "bin")
    records = os.path.join(root, "opened")
    os.makedirs(bin_folder)
    os.makedirs(records)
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


def opened_paths(records):
    """The file:// URLs the opener was handed, one list of arguments per call."""
    calls = []
    for name in sorted(os.listdir(records)):
        if name.endswith(".part"):
            continue
        with open(os.path.join(records, name), "rb") as record:
            calls.append(record.read().split(b"\0")[:-1])
    return calls


def edit_list(executable, screenshots, root):
    session = xdriver.Session(screenshots)
    files = os.path.join(root, "files")
    os.makedirs(files)
    entries = []
    for name in ("alpha.txt", "beta.txt", "gamma.txt"):
        path = os.path.join(files, name)
        with open(path, "w") as out:
            out.write(name)
        entries.append(path.encode())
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
        # Rows: DATABASE, alpha, beta, gamma. The placeholder goes, then beta.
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
        expected = ([[entries[0]]], [[b"file://" + entries[0]]])
        if calls not in expected:
            raise Failure(f"the opener got {calls!r}, expected one of {expected!r}")

        # Nothing is written until Save; Save asks for a name, starting at the file opened.
        expect_file(work, database_bytes(entries), "the file before Save")
        session.keys(dtb, "alt+f", "s")
        dialog = session.find("Save Database as ...", process.pid)
        session.screenshot(dialog, "save-suggests-the-opened-file")
        session.keys(dialog, "Return")
        # Qt's own question before replacing a file; Yes.
        replace = wait_until("the replace question",
                             lambda: [w for w in session.visible_windows("Save Database as ...",
                                                                         process.pid)
                                      if w != dialog.id] or None)
        question = xdriver.Window(replace[0], "replace question")
        session.keys(question, "alt+y")
        wait_for_file(work, database_bytes([entries[0], entries[2]]),
                      "Save wrote the list without the removed entries")

        session.click_database(dtb, "Exit")
        process.wait(timeout=xdriver.TIMEOUT)
        if process.returncode != 0:
            raise Failure(f"the program ended with {process.returncode}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    executable, screenshots = sys.argv[1:3]
    with xdriver.XServer(), tempfile.TemporaryDirectory(prefix="tessaryn-e2e-") as root:
        try:
            edit_list(os.path.abspath(executable), os.path.abspath(screenshots), root)
        except Failure as failure:
            subprocess.run(["import", "-window", "root",
                            os.path.join(screenshots, "failure-edit-list.png")])
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
    print(f"edit-list: passed; screenshots in {screenshots}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
