#!/usr/bin/env python3
"""Installs Tessaryn into a temporary prefix as the README's /usr/local route does
(`cmake --install`, `update-mime-database`, `update-desktop-database`), makes that prefix part of
a desktop session, and opens a database the way a file manager does: with `gio open` (GNOME
Files and the like) or `xdg-open` (everything else). Tessaryn must start with that database open
in its database window. The session has no mimeapps.list: the default application comes from
what the installed files register, as on a fresh system.

usage: open_from_file_manager.py CMAKE BUILD_DIR INSTALLED_BINDIR SCREENSHOT_FOLDER OPENER
"""

import os
import shutil
import subprocess
import sys
import tempfile

import xdriver
from xdriver import Failure, database_bytes, expect_file, run, scrambled

APP_ID = "io.github.tessaryn.Tessaryn"
MIME_TYPE = "application/x-tessaryn-database"

INSTALLED = [
    "bin/tessaryn",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    "share/mime/packages/tessaryn.xml",
    "share/man/man1/tessaryn.1",
    "share/icons/hicolor/scalable/apps/tessaryn.svg",
] + [f"share/icons/hicolor/{n}x{n}/apps/tessaryn.png" for n in (16, 32, 48, 64, 128, 256)]

OPENERS = {
    "gio": ["gio", "open"],
    "xdg-open": ["xdg-open"],
}


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is not a PNG file")
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def install(cmake, build, prefix):
    run(cmake, "--install", build, "--prefix", prefix)
    for name in INSTALLED:
        if not os.path.isfile(os.path.join(prefix, name)):
            raise Failure(f"cmake --install did not install {name}")
    for n in (16, 32, 48, 64, 128, 256):
        icon = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/tessaryn.png")
        if png_size(icon) != (n, n):
            raise Failure(f"{icon} is {png_size(icon)}, expected {n}x{n}")


def session_environment(prefix, home):
    """A desktop session that knows the installed prefix's data (applications, MIME types,
    icons) through XDG_DATA_DIRS, as the README says to set it for a prefix like /opt/x, but not
    its programs: the prefix's bin folder is not on PATH, so only the desktop file's full path
    can start the program. No mimeapps.list: XDG_CONFIG_DIRS leaves out the machine's
    /etc/xdg."""
    env = xdriver.desktop_environment(home)
    env["PATH"] = os.pathsep.join(folder for folder in env.get("PATH", "/usr/bin:/bin").split(
        os.pathsep) if os.path.realpath(folder) != os.path.realpath(os.path.join(prefix, "bin")))
    env["XDG_DATA_DIRS"] = os.path.join(prefix, "share") + os.pathsep + "/usr/share"
    env["XDG_CONFIG_DIRS"] = os.path.join(home, "etc-xdg")
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    # No D-Bus session: gio would otherwise try to start one to launch the program.
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env["GIO_USE_VFS"] = "local"
    return env


def check_desktop_file(prefix, env):
    """The installed menu entry names the program by its full path in this prefix."""
    program = os.path.join(prefix, "bin", "tessaryn")
    with open(os.path.join(prefix, "share", "applications", f"{APP_ID}.desktop")) as entry:
        keys = dict(line.rstrip("\n").split("=", 1) for line in entry if "=" in line)
    expected = {"Exec": f"{program} %f", "TryExec": program, "StartupNotify": "true"}
    for key, value in expected.items():
        if keys.get(key) != value:
            raise Failure(f"the installed desktop file has {key}={keys.get(key)!r}, "
                          f"expected {value!r}")
    found = shutil.which("tessaryn", path=env["PATH"])
    if found and os.path.realpath(found) == os.path.realpath(program):
        raise Failure(f"{program} is on the session's PATH, so the test proves nothing")


def check_association(env, database):
    """What the desktop itself says about the file, before anything is opened."""
    kind = run("xdg-mime", "query", "filetype", database, env=env).stdout.strip()
    if kind != MIME_TYPE:
        raise Failure(f"xdg-mime sees {database} as {kind!r}, expected {MIME_TYPE}")
    info = run("gio", "info", "--attributes=standard::content-type", database, env=env).stdout
    if f"standard::content-type: {MIME_TYPE}" not in info:
        raise Failure(f"gio sees {database} as: {info.strip()}")
    default = run("xdg-mime", "query", "default", MIME_TYPE, env=env).stdout.strip()
    if default != f"{APP_ID}.desktop":
        raise Failure(f"the default application for {MIME_TYPE} is {default!r}")
    # GIO reads the default from the applications folder's mimeinfo.cache, which only
    # update-desktop-database writes (xdg-mime also reads the .desktop files themselves).
    gio_default = run("gio", "mime", MIME_TYPE, env=env).stdout.splitlines()[0]
    if not gio_default.endswith(f": {APP_ID}.desktop"):
        raise Failure(f"gio mime {MIME_TYPE}: {gio_default}")


def open_from_file_manager(cmake, build, installed_bindir, screenshots, opener, root):
    prefix = os.path.join(root, "prefix")
    home = os.path.join(root, "home")
    install(cmake, build, prefix)
    run("update-mime-database", os.path.join(prefix, "share", "mime"))
    run("update-desktop-database", os.path.join(prefix, "share", "applications"))
    env = session_environment(prefix, home)
    check_desktop_file(prefix, env)

    # A database with blanks in its folder and name, as users name them.
    folder = os.path.join(root, "Film Night")
    os.makedirs(folder)
    database = os.path.join(folder, "Movies 2024.dtb")
    content = database_bytes([b"/media/films/Metropolis (1927).mkv", b"/media/films/M.mkv"])
    with open(database, "wb") as out:
        out.write(content)
    check_association(env, database)

    # The program's application folder: the user's data folder when it runs from the folder it
    # was built to be installed in, otherwise the folder it runs from.
    bindir = os.path.join(prefix, "bin")
    if os.path.realpath(bindir) == os.path.realpath(installed_bindir):
        app_folder = os.path.join(env["XDG_DATA_HOME"], "Tessaryn")
        databases = os.path.join(env["HOME"], "Documents", "Tessaryn")
    else:
        app_folder = bindir
        databases = os.path.join(bindir, "Databases")

    session = xdriver.Session(screenshots)
    # gio hands the file to the program and returns; xdg-open without a desktop runs the
    # program in its place. Their output goes to a file: a pipe would stay open as long as the
    # program they started runs.
    log = open(os.path.join(root, "opener.log"), "w+")
    launcher = subprocess.Popen(OPENERS[opener] + [database], env=env, stdout=log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    pid = None
    try:
        window = session.find("Vexmoor -> " + database)
        pid = session.window_pid(window.id)
        exe = os.path.realpath(f"/proc/{pid}/exe")
        if exe != os.path.realpath(os.path.join(bindir, "tessaryn")):
            raise Failure(f"the window belongs to {exe}, not to the installed program")
        session.screenshot(window, f"database-window-{opener}")
        session.expect_absent("Tessaryn", pid)
        expect_file(os.path.join(app_folder, "Cmd.dat"), scrambled(database.encode()),
                    "the hand-off file names the opened database")
        if not os.path.isdir(databases):
            raise Failure(f"no database folder {databases}")

        # Closing it by its Exit button ends the program and leaves the database as it was.
        session.click_database(window, "Exit")
        xdriver.wait_until("the program to end", lambda: not os.path.exists(f"/proc/{pid}")
                           or open(f"/proc/{pid}/stat").read().split()[2] == "Z")
        expect_file(database, content, "opening the database changes nothing")
        try:
            code = launcher.wait(timeout=xdriver.TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"{opener} did not return")
        if code != 0:
            log.seek(0)
            raise Failure(f"{opener} ended with {code}: {log.read().strip()}")
    finally:
        if pid is not None and os.path.exists(f"/proc/{pid}"):
            subprocess.run(["kill", str(pid)])
        if launcher.poll() is None:
            launcher.kill()
            launcher.wait()
        log.close()


def main():
    cmake, build, installed_bindir, screenshots, opener = sys.argv[1:6]
    screenshots = os.path.abspath(screenshots)
    with xdriver.XServer(), tempfile.TemporaryDirectory(prefix="tessaryn-install-") as root:
        try:
            open_from_file_manager(cmake, build, installed_bindir, screenshots, opener, root)
        except Failure as failure:
            os.makedirs(screenshots, exist_ok=True)
            subprocess.run(["import", "-window", "root",
                            os.path.join(screenshots, f"failure-{opener}.png")])
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
    print(f"opened with {opener}: passed; screenshots in {screenshots}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
