"""Drives Tessaryn in a real X server the way a person does: windows found by their captions,
mouse clicks at the buttons' places, access keys, typed file names, answered message boxes.

Every wait polls with a time limit; nothing sleeps a fixed time. xdotool's own --sync waits
forever, so it is never used for finding windows.
"""

import contextlib
import os
import re
import shutil
import subprocess
import signal
import sys
import tempfile
import time

# Client-area positions of the controls, in pixels from the top-left corner of each window's
# client area (the main window's client area lies below its menu bar).
MAIN_CLIENT = (447, 250)
MAIN_BUTTONS = {
    "New Database": (120, 32),
    "Open Database": (120, 80),
    "Delete Database": (120, 128),
    "Exit": (120, 176),
}
MAIN_BUTTON_SIZE = (177, 25)
DATABASE_CLIENT = (445, 280)
DATABASE_BUTTONS = {
    "Open File": (312, 8),
    "FileSize Info": (312, 40),
    "Add file ...": (312, 72),
    "Clear Database": (312, 104),
    "<< Back": (312, 216),
    "Exit": (312, 248),
}
DATABASE_BUTTON_SIZE = (129, 25)
LIST_PLACE = (0, 0, 297, 277)

TIMEOUT = float(os.environ.get("TESSARYN_E2E_TIMEOUT", "20"))


class Failure(Exception):
    pass


def wait_until(what, probe, timeout=TIMEOUT, interval=0.05):
    """Polls probe() until it gives a true value, which is returned; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def run(*command, check=True, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(command)} failed ({result.returncode}): {result.stderr.strip()}")
    return result


def scrambled(entry: bytes) -> bytes:
    """One database line as Tessaryn stores it: every byte XOR 0x80, then CR LF."""
    return bytes(b ^ 0x80 for b in entry) + b"\r\n"


def database_bytes(entries):
    return b"".join(scrambled(e) for e in entries)


def expect_file(path, expected: bytes, what):
    actual = open(path, "rb").read() if os.path.exists(path) else None
    if actual != expected:
        raise Failure(f"{what}: {path} holds {actual!r}, expected {expected!r}")


def wait_for_file(path, expected: bytes, what):
    """Waits until the file holds exactly these bytes (saving is asynchronous to our input)."""
    def holds():
        try:
            return open(path, "rb").read() == expected
        except OSError:
            return False
    try:
        wait_until(what, holds)
    except Failure:
        expect_file(path, expected, what)
        raise


def ere_escape(text):
    """Escapes text for the POSIX extended regular expressions of xdotool search."""
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", text)


class XServer:
    """A private Xvfb for one test. -displayfd lets the server pick a free display itself, so
    tests that CTest runs in parallel never race for the same display number (xvfb-run -a
    does: two runs can pick the same number at once)."""

    def __init__(self, size=(1280, 1024)):
        self.size = size
        self.process = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start: " + self.process.stderr.read().decode())
                number += chunk
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return False


class AccessibilityBus:
    """A session bus of the test's own, on which the accessibility bus starts when it is first
    asked for. The program, told to speak to it whether or not a screen reader runs, then
    shows its windows, boxes and their texts to the test as it would to a screen reader: the
    exact texts, read without looking at pixels. Entered inside the XServer, before the
    program starts: both take the bus from the environment."""

    def __enter__(self):
        self.runtime = tempfile.mkdtemp(prefix="tessaryn-bus-")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        out = run("dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1",
                  env=env).stdout.split()
        self.address, self.pid = out[0], int(out[1])
        self.saved = {name: os.environ.get(name) for name in
                      ("DBUS_SESSION_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON")}
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        return self

    def __exit__(self, *exc):
        # The accessibility bus and its registry end with the session bus they were started on.
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        for name, value in self.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        shutil.rmtree(self.runtime, ignore_errors=True)
        return False


def box_texts(pid, title, timeout=TIMEOUT):
    """The texts of the program's message box or dialog with this caption, as the
    accessibility bus gives them: the names of its labels, in the order the box holds them.
    Waits until the box is known on the bus with at least one label. A main window of the
    same caption is no box and is passed over."""
    import gi  # Debian's python3-gi, with gir1.2-atspi-2.0: only the tests that read texts
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    Atspi.init()

    def labels(accessible, found):
        if accessible.get_role() == Atspi.Role.LABEL and accessible.get_name():
            found.append(accessible.get_name())
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is not None:
                labels(child, found)
        return found

    def probe():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(i)
            if application is None or application.get_process_id() != pid:
                continue
            for j in range(application.get_child_count()):
                window = application.get_child_at_index(j)
                if (window is not None and window.get_name() == title and
                        window.get_role() in (Atspi.Role.ALERT, Atspi.Role.DIALOG)):
                    texts = labels(window, [])
                    if texts:
                        return texts
        return None
    return wait_until(f"the texts of {title!r} on the accessibility bus", probe, timeout)


def desktop_environment(home):
    """The environment of a user session with no desktop: Qt then uses its own widget file
    dialog (a native GTK dialog has no widgets that keys could reach), and the program's
    per-user folders lie in a temporary home."""
    env = dict(os.environ)
    for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
                 "KDE_FULL_SESSION", "XDG_SESSION_DESKTOP", "QT_QPA_PLATFORM",
                 "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"):
        env.pop(name, None)
    env["QT_QPA_PLATFORMTHEME"] = "generic"
    env["HOME"] = home
    env["XDG_DATA_HOME"] = os.path.join(home, ".local", "share")
    env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    env["XDG_CACHE_HOME"] = os.path.join(home, ".cache")
    env["XDG_RUNTIME_DIR"] = os.path.join(home, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    # A sanitizer build reports leaks at exit by a failing exit code; ours must count, those
    # of the system's libraries must not.
    suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"),
                                                 "suppressions=" + suppressions]))
    return env


class Window:
    def __init__(self, wid, name):
        self.id = wid
        self.name = name

    def geometry(self):
        out = run("xdotool", "getwindowgeometry", "--shell", self.id).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def viewable(self):
        result = run("xwininfo", "-id", self.id, check=False)
        return result.returncode == 0 and "IsViewable" in result.stdout

    def client_origin(self, client_size):
        """The top-left corner of the client area on the screen: whatever the window has above
        its client area (the menu bar) is the difference between its height and the client's."""
        x, y, width, height = self.geometry()
        if width != client_size[0] or height < client_size[1]:
            raise Failure(f"window {self.name!r} is {width}x{height}, "
                          f"expected a client area of {client_size[0]}x{client_size[1]}")
        return x, y + height - client_size[1]

    def __repr__(self):
        return f"Window({self.id}, {self.name!r})"


class Session:
    """One run of the program under test and the person using it."""

    def __init__(self, screenshots):
        self.screenshots = screenshots
        os.makedirs(screenshots, exist_ok=True)

    # -- finding windows -------------------------------------------------------------------
    def visible_windows(self, name, pid=None):
        command = ["xdotool", "search", "--onlyvisible", "--name", "^" + ere_escape(name) + "$"]
        result = run(*command, check=False)
        ids = result.stdout.split()
        if pid is not None:
            ids = [w for w in ids if self.window_pid(w) == pid]
        return ids

    @staticmethod
    def window_pid(wid):
        result = run("xdotool", "getwindowpid", wid, check=False)
        return int(result.stdout) if result.returncode == 0 else None

    def find(self, name, pid=None, exclude=(), timeout=TIMEOUT):
        """Waits for exactly one visible window with this caption and gives it back."""
        def probe():
            ids = [w for w in self.visible_windows(name, pid) if w not in exclude]
            return ids if len(ids) == 1 else None
        try:
            ids = wait_until(f"a window {name!r}", probe, timeout)
        except Failure:
            # The whole screen as it was when the window did not come.
            run("import", "-window", "root", os.path.join(self.screenshots, "failure.png"),
                check=False)
            raise
        window = Window(ids[0], name)
        # Mapped is not yet painted: wait until the window's content is on the screen, which
        # shows as a stable, non-blank screenshot.
        self.wait_painted(window)
        return window

    def wait_gone(self, window, timeout=TIMEOUT):
        wait_until(f"{window!r} to close or hide", lambda: not window.viewable(), timeout)

    def expect_absent(self, name, pid=None):
        ids = self.visible_windows(name, pid)
        if ids:
            raise Failure(f"a window {name!r} is visible, but should not be ({ids})")

    def wait_painted(self, window):
        previous = [None]

        def stable():
            shot = self.grab(window)
            if shot is None or len(set(shot)) < 2:
                previous[0] = None
                return False
            same = shot == previous[0]
            previous[0] = shot
            return same
        wait_until(f"{window!r} to be painted", stable)

    @staticmethod
    def grab(window):
        result = subprocess.run(["import", "-window", window.id, "-depth", "8", "gray:-"],
                                capture_output=True)
        return result.stdout if result.returncode == 0 and result.stdout else None

    def screenshot(self, window, name):
        path = os.path.join(self.screenshots, name + ".png")
        run("import", "-window", window.id, "-strip", path)
        return path

    # -- input -----------------------------------------------------------------------------
    def focus(self, window):
        # No window manager runs, so the program gets the keyboard focus from us, as it would
        # from a click on its title bar.
        run("xdotool", "windowfocus", "--sync", window.id)

    def click(self, window, place, size, client_size):
        """Clicks the middle of a control given by its client-area place and size."""
        left, top = window.client_origin(client_size)
        x = left + place[0] + size[0] // 2
        y = top + place[1] + size[1] // 2
        # One xdotool call: the move and the click reach the server in this order.
        run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def click_main(self, window, caption):
        self.click(window, MAIN_BUTTONS[caption], MAIN_BUTTON_SIZE, MAIN_CLIENT)

    def click_database(self, window, caption):
        self.click(window, DATABASE_BUTTONS[caption], DATABASE_BUTTON_SIZE, DATABASE_CLIENT)

    def click_list_row(self, window, row_top=2):
        """Clicks the list near its top, on the first row."""
        left, top = window.client_origin(DATABASE_CLIENT)
        run("xdotool", "mousemove", str(left + 40), str(top + row_top + 6), "click", "1")

    def keys(self, window, *keys):
        self.focus(window)
        for key in keys:
            run("xdotool", "key", "--clearmodifiers", key)

    def menu_command(self, window, pid, menu_key, item_key):
        """Opens a menu by its access key, then chooses an item by its own, once the menu is
        open: sent at once, the item's key can come first and go to the list, which starts a
        find with it."""
        self.keys(window, menu_key)
        try:
            wait_until(f"the menu of {menu_key}", lambda: self.popups(pid) or None, timeout=5)
        except Failure:
            # A key sent while the window was still taking the focus back from a menu that had
            # just closed can be lost; a person presses it again.
            print(f"note: the menu of {menu_key} took a second press", file=sys.stderr)
            self.keys(window, menu_key)
            wait_until(f"the menu of {menu_key}", lambda: self.popups(pid) or None)
        run("xdotool", "key", "--clearmodifiers", item_key)

    def type_text(self, window, text):
        self.focus(window)
        run("xdotool", "type", "--clearmodifiers", "--delay", "5", text)

    # -- the real dialogs ------------------------------------------------------------------
    def choose_file(self, title, path, pid):
        """Answers Qt's file dialog: types the full path into its file name box and presses
        Return, as a person who knows the path does."""
        dialog = self.find(title, pid)
        self.screenshot(dialog, "dialog-" + re.sub(r"[^A-Za-z]+", "-", title).strip("-"))
        self.type_text(dialog, path)
        self.keys(dialog, "Return")
        try:
            self.wait_gone(dialog, timeout=3)
        except Failure:
            print(f"note: the dialog {title!r} took a second Return", file=sys.stderr)
            # The name box's completer may have taken the first Return to close its list.
            self.keys(dialog, "Return")
            self.wait_gone(dialog)
        self.settle_popups(pid)

    def popups(self, pid):
        """The program's visible pop-up windows (menus, the file name box's completion list):
        override-redirect windows, which have no caption. A window manager's own helper
        window, which it keeps mapped off the screen, is none."""
        found = []
        for wid in run("xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "",
                       check=False).stdout.split():
            info = run("xwininfo", "-id", wid, check=False).stdout
            if "Override Redirect State: yes" in info and "IsViewable" in info and \
                    on_screen(info):
                found.append(wid)
        return found

    def settle_popups(self, pid):
        """Waits until no pop-up of the program is open. The file name box's completion list
        can open late, after its dialog has closed; while it is open it holds the mouse, and
        the next click would only close it. A list that stays is closed with Escape, as a
        person would."""
        deadline = time.monotonic() + 2
        quiet = 0
        while quiet < 3:
            if self.popups(pid):
                quiet = 0
                if time.monotonic() > deadline:
                    run("xdotool", "key", "Escape")
                    deadline = time.monotonic() + 2
            else:
                quiet += 1
            time.sleep(0.05)

    def answer(self, title, pid, keys, shot=None, exclude=()):
        box = self.find(title, pid, exclude=exclude)
        if shot:
            self.screenshot(box, shot)
        self.keys(box, *keys)
        self.wait_gone(box)
        return box

    def read_and_answer(self, title, pid, keys, shot=None, exclude=()):
        """Answers a box as answer() does, after reading its texts over the accessibility bus
        (the test must run inside an AccessibilityBus); gives back those texts."""
        texts = box_texts(pid, title)
        self.answer(title, pid, keys, shot, exclude)
        return texts


def on_screen(xwininfo):
    """Whether the window that xwininfo describes shows any of itself on the screen."""
    values = {}
    for line in xwininfo.splitlines():
        name, _, value = line.strip().partition(":")
        values[name] = value.strip()
    try:
        left, top = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
        width, height = int(values["Width"]), int(values["Height"])
    except (KeyError, ValueError):
        return True
    return left + width > 0 and top + height > 0


def preload(env, module):
    """Loads a test module into the program before its own libraries. A sanitized build wants
    its runtime first among them; the module needs none, so that check is turned off."""
    env["LD_PRELOAD"] = module
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                 "verify_asan_link_order=0"]))


def run_scenario(name, scenario, screenshots, accessibility=False):
    """Runs scenario(root), root a fresh temporary folder, inside an X server of its own (and,
    when asked, on an accessibility bus of its own). A Failure leaves a screenshot of the whole
    screen beside the others and gives the exit status 1."""
    os.makedirs(screenshots, exist_ok=True)
    with contextlib.ExitStack() as stack:
        stack.enter_context(XServer())
        if accessibility:
            stack.enter_context(AccessibilityBus())
        root = stack.enter_context(tempfile.TemporaryDirectory(prefix="tessaryn-e2e-"))
        try:
            scenario(root)
        except Failure as failure:
            subprocess.run(["import", "-window", "root",
                            os.path.join(screenshots, f"failure-{name}.png")])
            print(f"FAILED: {failure}", file=sys.stderr)
            print(f"screenshots: {screenshots}", file=sys.stderr)
            return 1
    print(f"{name}: passed; screenshots in {screenshots}")
    return 0


def copy_program(executable, folder):
    """A copy of the program in a folder of its own: its application folder is then that
    folder, so every file it writes is ours to check."""
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, "tessaryn")
    shutil.copy2(executable, target)
    return target
