#!/usr/bin/env python3
"""Installs the built package with dpkg, opens a database with `gio open` as GNOME Files does,
runs the package's autopkgtest (debian/tests/smoke) on it, and removes and purges the package
again, checking that nothing of it stays.

It runs as root in a mount namespace of its own, where /usr, /etc and /var are overlays whose
changes live in a temporary folder: dpkg, its triggers and the program change only those, and
the machine's own system, package database included, is left exactly as it was. Where that
cannot be had (not root, no mount namespaces, no overlayfs) the test is skipped, since
installing into the machine itself would change it under every other test.

usage: install_deb.py PACKAGE_FOLDER SCREENSHOT_FOLDER
"""

import glob
import os
import subprocess
import sys
import tempfile

import xdriver
from xdriver import Failure, database_bytes, expect_file, run, scrambled

SKIP = 77
APP_ID = "io.github.tessaryn.Tessaryn"
MIME_TYPE = "application/x-tessaryn-database"
OVERLAID = ("/usr", "/etc", "/var")
INSIDE = "TESSARYN_DEB_NAMESPACE"
AUTOPKGTEST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "debian",
                           "tests", "smoke")
# What dpkg itself and the triggers of the desktop's databases and of man rewrite.
REBUILT = ("/var/lib/dpkg/", "/var/log/dpkg.log", "/var/cache/man/", "/usr/share/mime/",
           "/usr/share/applications/mimeinfo.cache", "/usr/share/icons/hicolor/icon-theme.cache")


def dpkg_state(package):
    result = run("dpkg-query", "-W", "-f=${db:Status-Abbrev}", package, check=False)
    return result.stdout.strip() if result.returncode == 0 else "unknown"


def overlay_system(root):
    """Puts a writable overlay over each system folder, inside this process's namespace."""
    for folder in OVERLAID:
        name = folder.strip("/")
        upper = os.path.join(root, name + "-changes")
        work = os.path.join(root, name + "-work")
        os.makedirs(upper)
        os.makedirs(work)
        run("mount", "-t", "overlay", "overlay", "-o",
            f"lowerdir={folder},upperdir={upper},workdir={work}", folder)


def owned_files(package):
    # The list starts with "/.", the root every package holds.
    return [line for line in run("dpkg-query", "-L", package).stdout.splitlines()
            if line.startswith("/") and line != "/."]


def install(debs):
    run("dpkg", "--install", *debs)
    for package in ("tessaryn", "tessaryn-dbgsym"):
        if dpkg_state(package) != "ii":
            raise Failure(f"{package} is {dpkg_state(package)!r} after dpkg --install")
    files = owned_files("tessaryn")
    for name in files:
        if not os.path.lexists(name):
            raise Failure(f"dpkg lists {name}, but it is not on disk")
    # What the package's triggers made of its files: the desktop knows the file type and its
    # program without any step of the user's.
    if not os.path.isfile(f"/usr/share/mime/application/{MIME_TYPE.split('/')[1]}.xml"):
        raise Failure("update-mime-database did not run: the .dtb type is unknown")
    with open("/usr/share/applications/mimeinfo.cache") as cache:
        if f"{MIME_TYPE}={APP_ID}.desktop;" not in cache.read().split():
            raise Failure("update-desktop-database did not register Tessaryn for .dtb files")
    return files + owned_files("tessaryn-dbgsym")


def session_environment(home):
    """A user's session with the system's own folders: no XDG_DATA_DIRS or XDG_CONFIG_DIRS of
    ours, no mimeapps.list, no D-Bus (gio would try to start one)."""
    env = xdriver.desktop_environment(home)
    for name in ("XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin"
    env["GIO_USE_VFS"] = "local"
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    return env


def open_with_gio(root, screenshots):
    home = os.path.join(root, "home")
    env = session_environment(home)
    folder = os.path.join(root, "Film Night")
    os.makedirs(folder)
    database = os.path.join(folder, "Movies 2024.dtb")
    content = database_bytes([b"/media/films/Metropolis (1927).mkv"])
    with open(database, "wb") as out:
        out.write(content)
    default = run("gio", "mime", MIME_TYPE, env=env).stdout.splitlines()[0]
    if not default.endswith(f": {APP_ID}.desktop"):
        raise Failure(f"gio mime {MIME_TYPE}: {default}")

    session = xdriver.Session(screenshots)
    log = open(os.path.join(root, "gio.log"), "w+")
    launcher = subprocess.Popen(["gio", "open", database], env=env, stdout=log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    pid = None
    try:
        window = session.find("Vexmoor -> " + database)
        pid = session.window_pid(window.id)
        exe = os.path.realpath(f"/proc/{pid}/exe")
        if exe != "/usr/bin/tessaryn":
            raise Failure(f"the window belongs to {exe}, not to the packaged program")
        session.screenshot(window, "database-window-installed")
        session.expect_absent("Tessaryn", pid)
        # The package's program runs from its configured bin folder: its files are the user's.
        app_folder = os.path.join(env["XDG_DATA_HOME"], "Tessaryn")
        expect_file(os.path.join(app_folder, "Cmd.dat"), scrambled(database.encode()),
                    "the hand-off file names the opened database")
        # Its databases, where the file dialogs start, lie in the user's documents folder.
        documents = os.path.join(env["HOME"], "Documents", "Tessaryn")
        if not os.path.isdir(documents) or os.path.exists(os.path.join(app_folder, "Databases")):
            raise Failure(f"the database folder is not {documents}")
        session.click_database(window, "Exit")
        xdriver.wait_until("the program to end", lambda: not os.path.exists(f"/proc/{pid}")
                           or open(f"/proc/{pid}/stat").read().split()[2] == "Z")
        expect_file(database, content, "opening the database changes nothing")
        code = launcher.wait(timeout=xdriver.TIMEOUT)
        if code != 0:
            log.seek(0)
            raise Failure(f"gio open ended with {code}: {log.read().strip()}")
    finally:
        if pid is not None and os.path.exists(f"/proc/{pid}"):
            subprocess.run(["kill", str(pid)])
        if launcher.poll() is None:
            launcher.kill()
            launcher.wait()
        log.close()


def remove(files, root):
    run("dpkg", "--remove", "tessaryn-dbgsym", "tessaryn")
    run("dpkg", "--purge", "tessaryn-dbgsym", "tessaryn")
    for package in ("tessaryn", "tessaryn-dbgsym"):
        if dpkg_state(package) not in ("un", "unknown"):
            raise Failure(f"{package} is {dpkg_state(package)!r} after dpkg --purge")
    for name in files:
        # A folder may stay only when another package still owns it (/usr/share/icons ...).
        if os.path.lexists(name) and (not os.path.isdir(name) or
                                      run("dpkg-query", "-S", name, check=False).returncode):
            raise Failure(f"{name} is still there after the package was purged")
    with open("/usr/share/applications/mimeinfo.cache") as cache:
        if APP_ID in cache.read():
            raise Failure("the applications cache still names Tessaryn after the removal")
    if os.path.exists(f"/usr/share/mime/application/{MIME_TYPE.split('/')[1]}.xml"):
        raise Failure("the MIME database still knows the .dtb type after the removal")
    # Every file changed since before the install, found in the overlays: only what dpkg keeps
    # and the caches its triggers rebuild may differ, nothing the package or its scripts made.
    for folder in OVERLAID:
        changes = os.path.join(root, folder.strip("/") + "-changes")
        for base, _, names in os.walk(changes):
            for name in names:
                path = folder + os.path.join(base, name)[len(changes):]
                if not path.startswith(REBUILT):
                    raise Failure(f"{path} was left behind after the package was purged")
    audit = run("dpkg", "--audit").stdout.strip()
    if audit:
        raise Failure(f"dpkg --audit: {audit}")


def inside(packages, screenshots, root):
    debs = sorted(glob.glob(os.path.join(packages, "tessaryn*.deb")))
    if len(debs) != 2:
        raise Failure(f"expected the package and its -dbgsym in {packages}, found {debs}")
    overlay_system(root)
    files = install(debs)
    with xdriver.XServer():
        open_with_gio(root, screenshots)
    # The package's autopkgtest, as its runner runs it: on the installed package.
    smoke = subprocess.run([AUTOPKGTEST], capture_output=True, text=True,
                           env=dict(os.environ, AUTOPKGTEST_TMP=root))
    if smoke.returncode != 0:
        raise Failure(f"debian/tests/smoke: {(smoke.stdout + smoke.stderr).strip()}")
    remove(files, root)
    return (f"installed, opened {MIME_TYPE} with gio open, passed debian/tests/smoke, removed "
            f"and purged: {len(files)} paths")


def isolation_missing():
    if os.geteuid() != 0:
        return "not root"
    with tempfile.TemporaryDirectory(prefix="tessaryn-overlay-probe-") as probe:
        for name in ("lower", "upper", "work", "merged"):
            os.makedirs(os.path.join(probe, name))
        options = ",".join(f"{n}dir={os.path.join(probe, n)}" for n in ("lower", "upper", "work"))
        tried = subprocess.run(["unshare", "--mount", "--propagation", "private", "mount", "-t",
                                "overlay", "overlay", "-o", options,
                                os.path.join(probe, "merged")], capture_output=True, text=True)
    if tried.returncode != 0:
        return "no private mount namespace with overlayfs: " + tried.stderr.strip()
    return None


def main():
    packages, screenshots = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.environ.get(INSIDE):
        try:
            print(inside(packages, screenshots, sys.argv[3]))
        except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as failure:
            detail = getattr(failure, "stderr", None) or ""
            print(f"FAILED: {failure} {detail}".strip(), file=sys.stderr)
            return 1
        return 0

    missing = isolation_missing()
    if missing:
        print(f"skipped: {missing}; the machine itself is not installed into", file=sys.stderr)
        return SKIP
    before = dpkg_state("tessaryn")
    env = dict(os.environ, **{INSIDE: "1"})
    # The overlays' changes live here; the overlays end with the namespace, before it is removed.
    with tempfile.TemporaryDirectory(prefix="tessaryn-dpkg-") as root:
        code = subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable,
                               os.path.abspath(__file__), packages, screenshots, root],
                              env=env).returncode
    # Whatever happened inside, the machine's own package database must not have seen it.
    if dpkg_state("tessaryn") != before or (before == "unknown" and
                                             os.path.lexists("/usr/bin/tessaryn")):
        print("FAILED: the machine's own system was changed", file=sys.stderr)
        return 1
    return code


if __name__ == "__main__":
    sys.exit(main())
