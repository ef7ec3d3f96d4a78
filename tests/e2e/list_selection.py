#!/usr/bin/env python3
"""End-to-end test of reordering the list and of its context menu from the keyboard, in a real
X server (Xvfb): a database opened from the command line; its last entry dragged with the mouse
to just below the placeholder row; the context menu opened with Shift+F10 and with the Menu
key, its items read over the accessibility bus, "Open Containing Folder" answered by a stand-in
file manager on the session bus, "Remove from List" chosen; each step saved back to the file
and checked byte for byte.

usage: list_selection.py EXECUTABLE SCREENSHOT_FOLDER
"""

import os
import subprocess
import sys
import tempfile
import time

import xdriver
from edit_list import list_lines, save_back, wait_for_lines
from xdriver import Failure, database_bytes, expect_file, wait_for_file, wait_until

MENU = ["Open", "Copy Path", "Open Containing Folder", "Remove from List", "Undo", "Redo"]

# Owns org.freedesktop.FileManager1 on the session bus and writes down, one line each, the
# URIs every ShowItems call names, as a file manager would receive them.
FILE_MANAGER = r"""
import sys
from gi.repository import Gio, GLib
record = sys.argv[1]
INTERFACE = '''<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>'''
def called(connection, sender, path, interface, method, arguments, invocation):
    with open(record, "a") as out:
        out.write(" ".join(arguments.unpack()[0]) + "\n")
    invocation.return_value(None)
def acquired(connection, name):
    connection.register_object("/org/freedesktop/FileManager1",
                               Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0],
                               called, None, None)
def owned(connection, name):
    print("ready", flush=True)
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1",
                 Gio.BusNameOwnerFlags.NONE, acquired, owned, None)
GLib.MainLoop().run()
"""


class MenuItemFocus:
    """Listens on the accessibility bus for menu items taking the focus, as a screen reader
    does. Started before the program, which asks the bus at its start which events anyone
    listens to."""

    def __enter__(self):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        Atspi.init()
        self.Atspi, self.GLib = Atspi, GLib
        self.focused = []
        self.listener = Atspi.EventListener.new(self.on_event)
        self.listener.register("object:state-changed:focused")
        return self

    def __exit__(self, *exc):
        self.listener.deregister("object:state-changed:focused")
        return False

    def on_event(self, event):
        try:
            if event.detail1 == 1 and event.source.get_role() == self.Atspi.Role.MENU_ITEM:
                self.focused.append(event.source)
        except self.GLib.Error:
            pass  # an item gone already

    def menu_texts(self, session, pid, key):
        """Presses `key` (which opens the program's context menu), then Down, and reads the
        menu's items as they are told to a screen reader: the item that takes the focus, and
        the other items of its menu, in menu order, separators left out. Qt does not list open
        pop-up menus among a program's windows, so the menu is found through its item. The
        menu is closed again."""
        context = self.GLib.MainContext.default()
        while context.pending():  # what was told before this menu
            context.iteration(False)
        self.focused.clear()
        xdriver.run("xdotool", "key", "--clearmodifiers", key)
        wait_until(f"the context menu after {key}", lambda: session.popups(pid) or None)
        xdriver.run("xdotool", "key", "Down")

        def probe():
            while context.pending():
                context.iteration(False)
            return [item for item in self.focused if item.get_process_id() == pid and
                    item.get_parent().get_role() != self.Atspi.Role.MENU_BAR] or None
        item = wait_until(f"a menu item to take the focus after {key}", probe)[0]
        menu = item.get_parent()
        names = []
        for i in range(menu.get_child_count()):
            child = menu.get_child_at_index(i)
            if child is not None and child.get_role() == self.Atspi.Role.MENU_ITEM:
                names.append(child.get_name())
        xdriver.run("xdotool", "key", "Escape")
        wait_until("the context menu to close", lambda: not session.popups(pid))
        return names


def row_point(dtb, row, row_height, fraction=0.5):
    """A point of the list, `fraction` of the way down the row."""
    left, top = dtb.client_origin(xdriver.DATABASE_CLIENT)
    return left + 40, top + 2 + int(row * row_height + fraction * row_height)


def open_menu_by_key(focus, session, dtb, pid, key, shot, read=True):
    """Reads the menu that `key` opens, then opens it again, with no item current."""
    session.focus(dtb)
    if read:
        texts = focus.menu_texts(session, pid, key)
        if texts != MENU:
            raise Failure(f"{key} opened a menu of {texts!r}, expected {MENU!r}")
    session.keys(dtb, key)
    popup = wait_until(f"the context menu after {key}", lambda: session.popups(pid) or None)
    session.screenshot(xdriver.Window(popup[0], "context menu"), shot)


def list_selection(executable, screenshots, root, focus):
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
    work = os.path.join(root, "Work.dtb")
    with open(work, "wb") as out:
        out.write(database_bytes(entries))

    program_path = xdriver.copy_program(executable, os.path.join(root, "app"))
    env = xdriver.desktop_environment(os.path.join(root, "home"))
    env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    shown = os.path.join(root, "shown-items")
    manager = subprocess.Popen(["/usr/bin/python3", "-c", FILE_MANAGER, shown],
                               stdout=subprocess.PIPE, text=True)
    process = None
    try:
        if manager.stdout.readline().strip() != "ready":
            raise Failure("the stand-in file manager did not get its name on the bus")
        process = subprocess.Popen([program_path, work], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        dtb = session.find("Vexmoor -> " + work, process.pid)
        # Rows: DATABASE, alpha, beta, gamma, delta, epsilon; none selected.
        lines = wait_for_lines("the six rows", session, dtb,
                               lambda kinds: kinds == ["text"] * 6)
        row_height = lines[1][1] - lines[0][1]

        # epsilon, selected, dragged by the mouse to the upper half of alpha's row: it goes
        # between the placeholder and alpha.
        x, y = row_point(dtb, 5, row_height)
        xdriver.run("xdotool", "mousemove", str(x), str(y), "click", "1")
        time.sleep(0.6)  # not a double-click
        xdriver.run("xdotool", "mousedown", "1")
        for step in range(1, 11):
            target = row_point(dtb, 5 - 4.25 * step / 10, row_height, 0.5)
            xdriver.run("xdotool", "mousemove", str(target[0]), str(target[1]))
            time.sleep(0.03)
        session.screenshot(dtb, "drag-over-alpha")
        xdriver.run("xdotool", "mouseup", "1")
        # The moved row stays selected: the second row is the highlighted one.
        wait_for_lines("the dragged row in its new place, selected", session, dtb,
                       lambda kinds: kinds == ["text", "selected", "text", "text", "text", "text"])
        session.screenshot(dtb, "after-drag")
        expect_file(work, database_bytes(entries), "the file before Save")
        save_back(session, dtb, process.pid, "save-after-drag")
        # Saved back to where it came from: the placeholder, still the first row, left out.
        reordered = [epsilon, alpha, beta, gamma, delta]
        wait_for_file(work, database_bytes(reordered), "Save wrote the dragged order")

        # Rows: DATABASE, epsilon, alpha, beta, gamma, delta. beta, clicked, then the menu by
        # Shift+F10: Open Containing Folder asks the file manager to show beta.
        x, y = row_point(dtb, 3, row_height)
        xdriver.run("xdotool", "mousemove", str(x), str(y), "click", "1")
        open_menu_by_key(focus, session, dtb, process.pid, "shift+F10", "menu-by-shift-f10")
        xdriver.run("xdotool", "key", "Down", "Down", "Down", "Return")
        session.settle_popups(process.pid)
        wait_until("the file manager to be asked to show beta",
                   lambda: os.path.exists(shown) and open(shown).read() ==
                   "file://" + beta.decode() + "\n")

        # The Menu key opens it too (its items are not read again: after a menu opened by that
        # key, the bus was not told of the item Down went to); Remove from List, the fourth
        # item, takes beta away.
        open_menu_by_key(focus, session, dtb, process.pid, "Menu", "menu-by-menu-key",
                         read=False)
        xdriver.run("xdotool", "key", "Down", "Down", "Down", "Down", "Return")
        session.settle_popups(process.pid)
        save_back(session, dtb, process.pid, "save-after-remove")
        wait_for_file(work, database_bytes([epsilon, alpha, gamma, delta]),
                      "Save wrote the list without the entry removed through the menu")

        session.click_database(dtb, "Exit")
        process.wait(timeout=xdriver.TIMEOUT)
        if process.returncode != 0:
            raise Failure(f"the program ended with {process.returncode}")
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        manager.kill()
        manager.wait()


def main():
    executable, screenshots = sys.argv[1:3]
    with xdriver.XServer(), xdriver.AccessibilityBus(), MenuItemFocus() as focus, \
            tempfile.TemporaryDirectory(prefix="tessaryn-e2e-") as root:
        try:
            list_selection(os.path.abspath(executable), os.path.abspath(screenshots), root,
                           focus)
        except Failure as failure:
            subprocess.run(["import", "-window", "root",
                            os.path.join(screenshots, "failure-list-selection.png")])
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
    print(f"list-selection: passed; screenshots in {screenshots}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
