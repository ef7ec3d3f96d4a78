#!/usr/bin/env python3
"""End-to-end tests of the built tessaryn executable in a real X server (Xvfb), used as a
person uses it: xdotool clicks the buttons, presses the access keys, types file names into
Qt's file dialog and answers the message boxes. After each step the files are checked byte
for byte. Screenshots of every window go to the given folder.

usage: user_paths.py EXECUTABLE SCREENSHOT_FOLDER SCENARIO
"""

import contextlib
import os
import shutil
import subprocess
import sys

import xdriver
from xdriver import Failure, database_bytes, expect_file, scrambled, wait_for_file


class Program:
    """A copy of tessaryn in a temporary application folder, started with an argument or
    without one."""

    def __init__(self, executable, root, arguments=(), before_start=None):
        self.folder = os.path.join(root, "app")
        program = xdriver.copy_program(executable, self.folder)
        self.databases = os.path.join(self.folder, "Databases")
        self.env = xdriver.desktop_environment(os.path.join(root, "home"))
        if before_start:
            before_start(self)
        self.process = subprocess.Popen([program, *arguments], env=self.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    def file(self, name):
        return os.path.join(self.folder, name)

    def wait_ended(self):
        try:
            code = self.process.wait(timeout=xdriver.TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")
        if code != 0:
            raise Failure(f"the program ended with {code}: {self.output()}")

    def output(self):
        return self.process.stdout.read().decode(errors="replace") if self.process.stdout else ""

    def stop(self):
        """Ends the program if a failed test left it running; a program that ended by itself
        before the test was done tells how."""
        if self.process.poll() is not None and self.process.returncode != 0:
            print(f"the program ended early with {self.process.returncode}:\n{self.output()}",
                  file=sys.stderr)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def make_file(path, size):
    """A real file of a known size for the list; its bytes do not matter, its length does."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(bytes((i * 7) % 251 for i in range(size)))
    return path


def expect_texts(texts, expected, what):
    """A box's texts as the accessibility bus gave them: exactly these, in this order."""
    if texts != expected:
        raise Failure(f"{what} reads {texts!r}, expected {expected!r}")


def expect_size_message(texts, size):
    expect_texts(texts, [f"The selected file has size of {size} bytes"], "the size message")


def user_path(executable, screenshots, root):
    """Plain start -> New Database -> Add file -> Save -> << Back -> Open Database -> the entry
    is there -> FileSize Info -> Exit, with the files checked after every step."""
    session = xdriver.Session(screenshots)
    song = make_file(os.path.join(root, "music", "Track 01.ogg"), 4711)
    second = make_file(os.path.join(root, "music", "Track 02.ogg"), 512)
    third = make_file(os.path.join(root, "music", "Track 03.ogg"), 1)
    program = Program(executable, root)
    try:
        main = session.find("Tessaryn", program.pid)
        session.screenshot(main, "main-window")
        # A plain start hands an empty command line to the database window.
        expect_file(program.file("Cmd.dat"), scrambled(b""), "Cmd.dat after a plain start")
        if not os.path.isdir(program.databases):
            raise Failure("the Databases folder was not created")
        session.expect_absent("Database", program.pid)

        # New Database through its access key; the name is typed into the Save dialog.
        music = os.path.join(program.databases, "Music.dtb")
        session.keys(main, "alt+n")
        session.choose_file("Please enter the new path of your Database", music, program.pid)
        dtb = session.find("Tessaryn -> Music.dtb", program.pid)
        session.wait_gone(main)
        expect_file(music, b"\r\n", "a new database is one empty line")

        # Add file with the mouse; the entry reaches the file only when saved.
        session.click_database(dtb, "Add file ...")
        session.choose_file("Datei hinzufügen ...", song, program.pid)
        expect_file(music, b"\r\n", "Add file alone writes nothing")
        session.menu_command(dtb, program.pid, "alt+f", "s")
        wait_for_file(music, database_bytes([song.encode()]), "File > Save")

        # A second file, then << Back answered Yes (the default button, so Return) saves it.
        session.click_database(dtb, "Add file ...")
        session.choose_file("Datei hinzufügen ...", second, program.pid)
        session.click_database(dtb, "<< Back")
        texts = session.read_and_answer("Save changes?", program.pid, ["Return"],
                                        shot="back-question")
        expect_texts(texts, ["Do you want to save any changes in the Database?"],
                     "the save question")
        main = session.find("Tessaryn", program.pid)
        session.wait_gone(dtb)
        expect_file(music, database_bytes([song.encode(), second.encode()]),
                    "<< Back answered Yes saves the list")

        # Open Database with the mouse: the saved entries are back, in file order. FileSize
        # Info on each selected row shows that row's file, so the list is what was saved.
        session.click_main(main, "Open Database")
        session.choose_file("Open Database ...", music, program.pid)
        dtb = session.find("Tessaryn -> Music.dtb", program.pid)
        session.wait_gone(main)
        for row, size in enumerate([4711, 512]):
            session.click_list_row(dtb)
            session.keys(dtb, *["Down"] * row)
            if row == 0:
                session.screenshot(dtb, "database-window")
            session.click_database(dtb, "FileSize Info")
            texts = session.read_and_answer("Tessaryn", program.pid, ["Return"],
                                            shot=f"filesize-{row}", exclude=(main.id,))
            expect_size_message(texts, size)
        expect_file(music, database_bytes([song.encode(), second.encode()]),
                    "opening and measuring write nothing")

        # A third file, then << Back answered No: the file stays as it was.
        session.click_database(dtb, "Add file ...")
        session.choose_file("Datei hinzufügen ...", third, program.pid)
        session.click_database(dtb, "<< Back")
        session.answer("Save changes?", program.pid, ["alt+n"])
        main = session.find("Tessaryn", program.pid)
        expect_file(music, database_bytes([song.encode(), second.encode()]),
                    "<< Back answered No writes nothing")

        # Exit by its button ends the program; nothing else was written.
        session.click_main(main, "Exit")
        program.wait_ended()
        expect_file(music, database_bytes([song.encode(), second.encode()]), "Exit saves nothing")
        expect_file(program.file("Cmd.dat"), scrambled(b""), "Cmd.dat at the end")
        if sorted(os.listdir(program.folder)) != ["Cmd.dat", "Databases", "tessaryn"]:
            raise Failure(f"unexpected files in the application folder: "
                          f"{sorted(os.listdir(program.folder))}")
    finally:
        program.stop()


def command_line_start(executable, screenshots, root):
    """A start with a database on the command line, as a file manager starts it: the database
    window opens at once with that database, the main window never shows."""
    session = xdriver.Session(screenshots)
    report = make_file(os.path.join(root, "docs", "Report 2024.pdf"), 2048)
    notes = make_file(os.path.join(root, "docs", "notes.txt"), 37)
    lists = os.path.join(root, "My Lists")
    os.makedirs(lists)
    work = os.path.join(lists, "Work.dtb")
    content = database_bytes([report.encode(), notes.encode()])
    with open(work, "wb") as out:
        out.write(content)

    program = Program(executable, root, [work])
    try:
        dtb = session.find("Vexmoor -> " + work, program.pid)
        session.screenshot(dtb, "database-window-command-line")
        session.expect_absent("Tessaryn", program.pid)
        expect_file(program.file("Cmd.dat"), scrambled(work.encode()),
                    "Cmd.dat holds the command line")

        # The list holds the placeholder entry, then the database's entries: the third row is
        # notes.txt.
        session.click_list_row(dtb)
        session.keys(dtb, "Down", "Down")
        session.click_database(dtb, "FileSize Info")
        texts = session.read_and_answer("Tessaryn", program.pid, ["Return"],
                                        shot="filesize-command-line")
        expect_size_message(texts, 37)

        # The close box and Exit both end the program without saving.
        session.click_database(dtb, "Exit")
        program.wait_ended()
        expect_file(work, content, "the database is untouched")
    finally:
        program.stop()


def delete_database(executable, screenshots, root):
    """Delete Database: No keeps the file, Yes (the default, Return) deletes it; the main
    window stays. The File menu's Exit ends the program."""
    session = xdriver.Session(screenshots)
    program = Program(executable, root)
    try:
        main = session.find("Tessaryn", program.pid)
        old = os.path.join(program.databases, "Old.dtb")
        content = database_bytes([b"/home/user/old.txt"])
        with open(old, "wb") as out:
            out.write(content)

        session.keys(main, "alt+d")
        session.choose_file("Delete Database ...", old, program.pid)
        texts = session.read_and_answer("Are you sure?", program.pid, ["alt+n"],
                                        shot="delete-question")
        expect_texts(texts, ["Delete Database?"], "the delete question")
        expect_file(old, content, "Delete Database answered No")
        session.find("Tessaryn", program.pid)

        session.click_main(main, "Delete Database")
        session.choose_file("Delete Database ...", old, program.pid)
        session.answer("Are you sure?", program.pid, ["Return"])
        xdriver.wait_until("Old.dtb to be deleted", lambda: not os.path.exists(old))
        main = session.find("Tessaryn", program.pid)
        session.expect_absent("Database", program.pid)

        session.menu_command(main, program.pid, "alt+f", "e")
        program.wait_ended()
        expect_file(program.file("Cmd.dat"), scrambled(b""), "Cmd.dat at the end")
    finally:
        program.stop()


@contextlib.contextmanager
def read_only(folder):
    """The folder as a read-only mount or another user's folder is to the program: root passes
    every permission bit, so as root it is bind-mounted read-only onto itself."""
    if os.geteuid() == 0:
        xdriver.run("mount", "--bind", folder, folder)
        try:
            xdriver.run("mount", "-o", "remount,bind,ro", folder)
            yield
        finally:
            xdriver.run("umount", "--lazy", folder)
    else:
        os.chmod(folder, 0o555)
        try:
            yield
        finally:
            os.chmod(folder, 0o755)


def read_only_copy(executable, screenshots, root):
    """A copy in a folder its user may not write (another prefix, a read-only mount) opened on
    a database, as a file manager starts it: its files go to the user's data folder and the
    database window opens. When that folder cannot be made either, the start is a plain one,
    silently: the main window and nothing else."""
    session = xdriver.Session(screenshots)
    lists = os.path.join(root, "My Lists")
    os.makedirs(lists)
    work = os.path.join(lists, "Work.dtb")
    content = database_bytes([b"/media/films/M.mkv"])
    with open(work, "wb") as out:
        out.write(content)

    with contextlib.ExitStack() as locks:
        program = Program(executable, root, [work],
                          before_start=lambda p: locks.enter_context(read_only(p.folder)))
        try:
            dtb = session.find("Vexmoor -> " + work, program.pid)
            session.screenshot(dtb, "database-window-read-only-copy")
            session.expect_absent("Tessaryn", program.pid)
            data = os.path.join(program.env["XDG_DATA_HOME"], "Tessaryn")
            expect_file(os.path.join(data, "Cmd.dat"), scrambled(work.encode()),
                        "the hand-off file is in the user's data folder")
            # The databases go where the user keeps documents, not into the hidden folder.
            documents = os.path.join(program.env["HOME"], "Documents", "Tessaryn")
            if not os.path.isdir(documents):
                raise Failure(f"no database folder {documents}")
            if os.path.exists(os.path.join(data, "Databases")):
                raise Failure(f"a Databases folder in {data}")
            if sorted(os.listdir(program.folder)) != ["tessaryn"]:
                raise Failure(f"the program wrote beside itself: {os.listdir(program.folder)}")
            session.click_database(dtb, "Exit")
            program.wait_ended()
        finally:
            program.stop()

    def no_data_folder_either(p):
        # The data folder's parent is read-only too, so the data folder cannot be made.
        os.makedirs(p.env["XDG_DATA_HOME"], exist_ok=True)
        shutil.rmtree(os.path.join(p.env["XDG_DATA_HOME"], "Tessaryn"))
        locks.enter_context(read_only(p.folder))
        locks.enter_context(read_only(p.env["XDG_DATA_HOME"]))

    with contextlib.ExitStack() as locks:
        program = Program(executable, root, [work], before_start=no_data_folder_either)
        try:
            # Exactly one window: the main window, no message box and no database window.
            main = session.find("Tessaryn", program.pid)
            session.screenshot(main, "main-window-nothing-writable")
            session.expect_absent("Vexmoor -> " + work, program.pid)
            if session.popups(program.pid):
                raise Failure("a pop-up window opened")
            session.click_main(main, "Exit")
            program.wait_ended()
            if os.listdir(program.env["XDG_DATA_HOME"]) or sorted(
                    os.listdir(program.folder)) != ["tessaryn"]:
                raise Failure("a file was written although no folder could take it")
        finally:
            program.stop()
    expect_file(work, content, "the database is untouched")


SCENARIOS = {
    "user-path": user_path,
    "command-line-start": command_line_start,
    "delete-database": delete_database,
    "read-only-copy": read_only_copy,
}


def main():
    executable, screenshots, scenario = sys.argv[1:4]
    executable, screenshots = os.path.abspath(executable), os.path.abspath(screenshots)
    return xdriver.run_scenario(
        scenario, lambda root: SCENARIOS[scenario](executable, screenshots, root), screenshots,
        accessibility=True)


if __name__ == "__main__":
    sys.exit(main())
