#!/usr/bin/env python3
"""End-to-end test of a database whose reading breaks off, in a real X server (Xvfb): opened
from the command line while reads of the file fail from an offset on, as on a disk with a bad
sector (a preloaded stand-in for read(2)). The failure is told; File > Save back to the file
asks first, and Return, the box's default, keeps the file byte for byte; Yes writes the
entries that were read.

usage: incomplete_load.py EXECUTABLE FAILING_READS_MODULE SCREENSHOT_FOLDER
"""

import os
import subprocess
import sys

import xdriver
from xdriver import Failure, database_bytes, expect_file, wait_for_file, wait_until

ENTRIES = 3000
KEPT = 1234


def expect_texts(texts, expected, what):
    if texts != expected:
        raise Failure(f"{what} reads {texts!r}, expected {expected!r}")


def save_back(session, dtb, pid):
    """File > Save after a command-line start: Return takes the opened file the dialog offers,
    and Qt's question before replacing a file is answered Yes."""
    session.menu_command(dtb, pid, "alt+f", "s")
    dialog = session.find("Save Database as ...", pid)
    session.keys(dialog, "Return")
    replace = wait_until("the replace question",
                         lambda: [w for w in session.visible_windows("Save Database as ...", pid)
                                  if w != dialog.id] or None)
    session.keys(xdriver.Window(replace[0], "replace question"), "alt+y")


def incomplete_load(executable, preload, screenshots, root):
    session = xdriver.Session(screenshots)
    lists = os.path.join(root, "lists")
    os.makedirs(lists)
    music = os.path.join(lists, "Music.dtb")
    entries = [f"/home/ann/Music/album {i // 12}/track {i}.flac".encode()
               for i in range(ENTRIES)]
    original = database_bytes(entries)
    with open(music, "wb") as out:
        out.write(original)
    # A few bytes into the line after the entries kept.
    offset = len(database_bytes(entries[:KEPT])) + 5

    program_path = xdriver.copy_program(executable, os.path.join(root, "app"))
    env = xdriver.desktop_environment(os.path.join(root, "home"))
    xdriver.preload(env, preload)
    env["TESSARYN_FAILING_READS"] = f"{offset}:{music}"
    process = subprocess.Popen([program_path, music], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    try:
        dtb = session.find("Vexmoor -> " + music, process.pid)
        texts = session.read_and_answer("Tessaryn", process.pid, ["Return"],
                                        shot="load-failure")
        expect_texts(texts, [f'Could not read the database "{music}": Input/output error.'],
                     "the load's failure message")

        question = [f'The list is incomplete: "{music}" could not be read to its end, and the '
                    f"list holds only {KEPT} entries. Saving writes them over the whole file."
                    "\n\nSave anyway?"]
        save_back(session, dtb, process.pid)
        texts = session.read_and_answer("Tessaryn", process.pid, ["Return"],
                                        shot="incomplete-list-question")
        expect_texts(texts, question, "the question before saving an incomplete list")
        expect_file(music, original, "Return (No, the default) keeps the file")

        save_back(session, dtb, process.pid)
        texts = session.read_and_answer("Tessaryn", process.pid, ["alt+y"])
        expect_texts(texts, question, "the question asked again")
        wait_for_file(music, database_bytes(entries[:KEPT]), "Yes writes the entries read")

        session.click_database(dtb, "Exit")
        process.wait(timeout=xdriver.TIMEOUT)
        if process.returncode != 0:
            raise Failure(f"the program ended with {process.returncode}: "
                          f"{process.stdout.read().decode(errors='replace')}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    executable, preload, screenshots = (os.path.abspath(a) for a in sys.argv[1:4])
    return xdriver.run_scenario(
        "incomplete-load", lambda root: incomplete_load(executable, preload, screenshots, root),
        screenshots, accessibility=True)


if __name__ == "__main__":
    sys.exit(main())
