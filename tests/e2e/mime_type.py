#!/usr/bin/env python3
"""What the desktop's two type finders make of databases once dist/tessaryn-mime.xml is
installed (into a temporary XDG_DATA_HOME, as a package or `cmake --install` puts it into a
share folder): `xdg-mime query filetype` (xdg-open, most file managers but GNOME's) and
`gio info` (gio open, GNOME Files).

Every database whose name ends in .dtb, in any letter case, is the program's type, whatever
its bytes look like, with one exception that no MIME definition can change: GLib types every
file of zero bytes by its size alone, never by its name (text/plain before GLib 2.75.1,
application/x-zerosize from then on), so an emptied database is not checked against GIO.

usage: mime_type.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

MIME_TYPE = "application/x-tessaryn-database"
# Name, content: what Clear Database then Save leaves (zero bytes), what Clear Database leaves
# (one empty line), scrambled entries, and an entry of letters that are not ASCII, whose
# scrambled bytes look like plain ASCII text to a sniffer.
CASES = [
    ("emptied.dtb", b""),
    ("EMPTIED.DTB", b""),
    ("cleared.dtb", b"\r\n"),
    ("Music.dtb", bytes(b ^ 0x80 for b in b"/home/a/song.ogg") + b"\r\n"),
    ("MUSIC.DTB", bytes(b ^ 0x80 for b in b"/home/a/song.ogg") + b"\r\n"),
    ("Mixed.Dtb", bytes(b ^ 0x80 for b in "ÄÖÜäöü".encode()) + b"\r\n"),
]


def environment(data_home):
    env = dict(os.environ)
    env["XDG_DATA_HOME"] = data_home
    env["XDG_DATA_DIRS"] = "/usr/share"
    # xdg-mime asks the desktop's own tool when it knows the desktop; without one it uses
    # File::MimeInfo, as on most desktops but GNOME.
    for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"):
        env.pop(name, None)
    return env


def main():
    source = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="tessaryn-mime-") as root:
        data_home = os.path.join(root, "data")
        packages = os.path.join(data_home, "mime", "packages")
        os.makedirs(packages)
        shutil.copy(os.path.join(source, "dist", "tessaryn-mime.xml"),
                    os.path.join(packages, "tessaryn.xml"))
        subprocess.run(["update-mime-database", os.path.join(data_home, "mime")], check=True,
                       capture_output=True)
        env = environment(data_home)
        for name, content in CASES:
            path = os.path.join(root, name)
            with open(path, "wb") as out:
                out.write(content)
            kind = subprocess.run(["xdg-mime", "query", "filetype", path], env=env,
                                  capture_output=True, text=True).stdout.strip()
            if kind != MIME_TYPE:
                failures.append(f"xdg-mime: {name} ({len(content)} bytes) is {kind!r}")
            if content:
                info = subprocess.run(["gio", "info", "-a", "standard::content-type", path],
                                      env=env, capture_output=True, text=True).stdout
                if f"standard::content-type: {MIME_TYPE}" not in info:
                    failures.append(f"gio: {name} ({len(content)} bytes) is {info.strip()!r}")
            if os.path.getsize(path) != len(content):
                failures.append(f"{name} changed size")
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    if failures:
        return 1
    print(f"{len(CASES)} databases typed {MIME_TYPE}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
