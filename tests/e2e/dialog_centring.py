#!/usr/bin/env python3
"""Every dialog and message box comes up centred on the window the user works in, after a start
with a database on the command line (as a file manager starts the program) and after a plain
start, measured on the screen of a real X server. Each window is first moved away from the
middle of the screen, where a dialog without a parent would come up as well.

With "openbox" the window manager places the dialogs, as on a desktop; with "none" Qt itself
places them over their parent. Without openbox installed the first is skipped (exit code 77).

usage: dialog_centring.py EXECUTABLE SCREENSHOT_FOLDER openbox|none
"""

import os
import shutil
import subprocess
import sys
import tempfile

import xdriver
from xdriver import Failure, database_bytes

SKIPPED = 77
# A window manager's frame and Qt's rounding of half sizes leave a centre a few pixels off.
TOLERANCE = 6
# Where the windows are moved: far enough from the middle of the screen that a dialog centred
# on the screen instead of on its window is told apart.
MOVED_TO = (200, 150)


class WindowManager:
    """openbox on the test's own X server, with its default configuration."""

    def __enter__(self):
        self.home = tempfile.mkdtemp(prefix="tessaryn-wm-")
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xdriver.wait_until("the window manager to run", self.running)
        return self

    @staticmethod
    def running():
        out = xdriver.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout
        return "window id" in out

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.home, ignore_errors=True)
        return False


def geometry(window):
    """The window's client area on the screen, as the X server has it. (xdotool's own
    geometry counts a window manager's title bar twice.)"""
    values = {}
    for line in xdriver.run("xwininfo", "-id", window.id).stdout.splitlines():
        name, _, value = line.strip().partition(":")
        values[name] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def centre(window):
    x, y, width, height = geometry(window)
    return x + width / 2, y + height / 2


def click_database(window, caption):
    """Clicks the middle of one of the database window's buttons."""
    x, y, width, height = geometry(window)
    top = y + height - xdriver.DATABASE_CLIENT[1]
    place = xdriver.DATABASE_BUTTONS[caption]
    size = xdriver.DATABASE_BUTTON_SIZE
    xdriver.run("xdotool", "mousemove", str(x + place[0] + size[0] // 2),
                str(top + place[1] + size[1] // 2), "click", "1")


def move_away(window):
    """Moves the window near the top-left corner of the screen and waits until it is there."""
    xdriver.run("xdotool", "windowmove", window.id, str(MOVED_TO[0]), str(MOVED_TO[1]))
    xdriver.wait_until(f"{window!r} to move",
                       lambda: abs(geometry(window)[0] - MOVED_TO[0]) <= 40 and
                       abs(geometry(window)[1] - MOVED_TO[1]) <= 60)


def expect_centred(session, title, pid, over, close_keys, exclude=()):
    """Waits for the dialog or box with this caption, checks that its centre is the centre of
    the window `over`, and closes it."""
    dialog = session.find(title, pid, exclude=exclude)
    session.screenshot(dialog, "centred-" + "".join(c if c.isalnum() else "-" for c in title))
    dx, dy = centre(dialog)
    wx, wy = centre(over)
    screen_x, screen_y = (size / 2 for size in SCREEN)
    if abs(wx - screen_x) < 100 and abs(wy - screen_y) < 100:
        raise Failure(f"{over!r} is at the middle of the screen, which tells nothing")
    if abs(dx - wx) > TOLERANCE or abs(dy - wy) > TOLERANCE:
        raise Failure(f"{title!r} is centred at ({dx:.0f}, {dy:.0f}), its window "
                      f"{over.name!r} at ({wx:.0f}, {wy:.0f}): {geometry(dialog)} "
                      f"against {geometry(over)}")
    print(f"{title!r}: centre ({dx:.1f}, {dy:.1f}), on {over.name!r} centred at "
          f"({wx:.1f}, {wy:.1f})")
    session.keys(dialog, *close_keys)
    session.wait_gone(dialog)
    session.settle_popups(pid)


def open_database_from_menu(session, window):
    """The database window's File > Open Database: Up from the opened menu wraps to its last
    item, whichever item the menu starts at."""
    session.keys(window, "alt+f")
    xdriver.wait_until("the File menu", lambda: session.popups(window_pid(window)))
    session.keys(window, "Up", "Return")


def window_pid(window):
    return xdriver.Session.window_pid(window.id)


class Program:
    def __init__(self, executable, root, arguments=()):
        self.folder = os.path.join(root, "app")
        program = xdriver.copy_program(executable, self.folder)
        self.env = xdriver.desktop_environment(os.path.join(root, "home"))
        self.process = subprocess.Popen([program, *arguments], env=self.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def command_line_start(executable, session, root):
    work = os.path.join(root, "lists", "Work.dtb")
    os.makedirs(os.path.dirname(work))
    with open(work, "wb") as out:
        out.write(database_bytes([b"/nowhere/a.txt"]))
    program = Program(executable, root, [work])
    try:
        dtb = session.find("Vexmoor -> " + work, program.pid)
        move_away(dtb)
        # The main window's dialog, while the main window has never been shown.
        open_database_from_menu(session, dtb)
        expect_centred(session, "Open Database ...", program.pid, dtb, ["Escape"])
        click_database(dtb, "Add file ...")
        expect_centred(session, "Datei hinzufügen ...", program.pid, dtb, ["Escape"])
        # Nothing is selected: the box says so.
        click_database(dtb, "FileSize Info")
        expect_centred(session, "Tessaryn", program.pid, dtb, ["Return"])
        click_database(dtb, "Clear Database")
        expect_centred(session, "Clear Database", program.pid, dtb, ["alt+n"])
    finally:
        program.stop()


def plain_start(executable, session, root):
    program = Program(executable, root)
    try:
        main = session.find("Tessaryn", program.pid)
        move_away(main)
        session.keys(main, "alt+o")
        expect_centred(session, "Open Database ...", program.pid, main, ["Escape"])
        session.keys(main, "alt+d")
        expect_centred(session, "Delete Database ...", program.pid, main, ["Escape"])

        # The database window, after a New Database, moved away from where the main window was.
        music = os.path.join(program.folder, "Databases", "Music.dtb")
        session.keys(main, "alt+n")
        session.choose_file("Please enter the new path of your Database", music, program.pid)
        dtb = session.find("Tessaryn -> Music.dtb", program.pid)
        session.wait_gone(main)
        move_away(dtb)
        open_database_from_menu(session, dtb)
        expect_centred(session, "Open Database ...", program.pid, dtb, ["Escape"])
        click_database(dtb, "<< Back")
        expect_centred(session, "Save changes?", program.pid, dtb, ["alt+n"])
        main = session.find("Tessaryn", program.pid)
    finally:
        program.stop()


SCREEN = (1280, 1024)


def main():
    executable, screenshots, manager = sys.argv[1:4]
    if manager == "openbox" and shutil.which("openbox") is None:
        print("openbox is not installed (scripts/packages.sh lists it): skipped")
        return SKIPPED
    executable = os.path.abspath(executable)
    screenshots = os.path.abspath(screenshots)
    with xdriver.XServer(SCREEN), tempfile.TemporaryDirectory(prefix="tessaryn-e2e-") as root:
        wm = WindowManager() if manager == "openbox" else None
        try:
            if wm:
                wm.__enter__()
            session = xdriver.Session(screenshots)
            for name, scenario in (("command line", command_line_start),
                                   ("plain", plain_start)):
                folder = os.path.join(root, name.replace(" ", "-"))
                os.makedirs(folder)
                try:
                    scenario(executable, session, folder)
                except Failure as failure:
                    subprocess.run(["import", "-window", "root",
                                    os.path.join(screenshots, f"failure-{manager}.png")])
                    print(f"FAILED after a {name} start ({manager}): {failure}", file=sys.stderr)
                    return 1
                print(f"{name} start: every dialog centred on its window ({manager})")
        finally:
            if wm:
                wm.__exit__(None, None, None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
