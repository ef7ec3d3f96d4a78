#!/usr/bin/env python3
"""Builds the Debian package as a distribution would, from a copy of the source tree (so the
tree itself gets no build folder and no debian/tessaryn), and checks the result: the package's
name and dependencies, every installed file, a stripped and hardened executable whose debug
symbols are in the -dbgsym package, and a lintian --pedantic run with no tag beyond the
informational ones docs/architecture.md explains.

usage: check_deb.py SOURCE_DIR [PACKAGE_FOLDER]

The checked .deb files are copied into PACKAGE_FOLDER when it is given (for install_deb.py).
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

APP_ID = "io.github.tessaryn.Tessaryn"
REQUIRED_DEPENDS = ["libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "libstdc++6"]
EXPECTED = [
    "usr/bin/tessaryn",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    "usr/share/mime/packages/tessaryn.xml",
    "usr/share/man/man1/tessaryn.1.gz",
    "usr/share/doc/tessaryn/copyright",
    "usr/share/doc/tessaryn/changelog.Debian.gz",
    "usr/share/lintian/overrides/tessaryn",
    "usr/share/icons/hicolor/scalable/apps/tessaryn.svg",
] + [f"usr/share/icons/hicolor/{n}x{n}/apps/tessaryn.png" for n in (16, 32, 48, 64, 128, 256)]
# Informational tags that may stay; docs/architecture.md says why for each.
# Any other tag, of any severity, fails the check.
EXPLAINED_TAGS = {"hardening-no-fortify-functions"}
# Tags the package overrides, each with its reason in debian/tessaryn.lintian-overrides.
OVERRIDDEN_TAGS = {"initial-upload-closes-no-bugs"}


def output(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, check=True, **kwargs).stdout


def copy_source(source, destination):
    """What a clean clone holds: the tracked files and new ones not ignored, nothing built."""
    names = output("git", "-C", source, "ls-files", "-z", "--cached", "--others",
                   "--exclude-standard").split("\0")
    for name in filter(None, names):
        origin = os.path.join(source, name)
        if not os.path.lexists(origin):
            continue  # removed in the working tree, not yet committed
        target = os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(origin, target, follow_symlinks=False)


def build_package(source, root):
    tree = os.path.join(root, "tessaryn")
    copy_source(source, tree)
    env = dict(os.environ)
    env["DEB_BUILD_OPTIONS"] = f"parallel={min(os.cpu_count() or 1, 4)}"
    log = os.path.join(root, "build.log")
    with open(log, "w") as out:
        built = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=tree, env=env,
                               stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    if built.returncode != 0:
        with open(log) as text:
            sys.stderr.write(text.read()[-6000:])
        raise SystemExit("FAILED: dpkg-buildpackage -us -uc -b")


def build_source_package(source, root, version):
    """The source package an archive gets, from a clean copy of the tree: the upstream tarball
    of everything but debian/, then dpkg-source. Its lintian run checks what only the source
    holds (debian/tests/control, debian/upstream/metadata, debian/copyright)."""
    folder = os.path.join(root, "source")
    tree = os.path.join(folder, "tessaryn")
    copy_source(source, tree)
    subprocess.run(["tar", "--create", "--xz", "--sort=name", "--exclude=./debian",
                    "--file", os.path.join(folder, f"tessaryn_{version}.orig.tar.xz"),
                    "--transform", f"s,^\\.,tessaryn-{version},", "-C", tree, "."], check=True)
    subprocess.run(["dpkg-source", "--build", "tessaryn"], cwd=folder, check=True,
                   capture_output=True)
    return one(os.path.join(folder, "tessaryn_*.dsc"))


def one(pattern):
    found = glob.glob(pattern)
    if len(found) != 1:
        raise SystemExit(f"FAILED: expected one {os.path.basename(pattern)}, found {found}")
    return found[0]


def check_executable(unpacked, dbgsym, failures):
    exe = os.path.join(unpacked, "usr/bin/tessaryn")
    sections = output("readelf", "-S", "-W", exe)
    if ".debug_info" in sections or ".symtab" in sections:
        failures.append("usr/bin/tessaryn is not stripped")
    headers = output("readelf", "-h", "-l", "-d", "-W", exe)
    if not re.search(r"Type:\s+DYN", headers):
        failures.append("usr/bin/tessaryn is not position independent")
    if "GNU_RELRO" not in headers or not re.search(r"\(FLAGS(_1)?\).*\bNOW\b", headers):
        failures.append("usr/bin/tessaryn lacks full RELRO (relro and bindnow)")
    if "__stack_chk_fail" not in output("readelf", "--dyn-syms", "-W", exe):
        failures.append("usr/bin/tessaryn is built without the stack protector")
    build_id = re.search(r"Build ID: ([0-9a-f]+)", output("readelf", "-n", exe))
    if not build_id:
        failures.append("usr/bin/tessaryn has no build id")
        return
    debug = os.path.join(dbgsym, "usr/lib/debug/.build-id", build_id[1][:2],
                         build_id[1][2:] + ".debug")
    if not os.path.isfile(debug) or ".debug_info" not in output("readelf", "-S", "-W", debug):
        failures.append(f"the -dbgsym package has no debug symbols at {debug}")


def check_lintian(changes, failures, only_errors_and_warnings=False):
    """Every tag of the binary packages fails but the explained ones. In the source package,
    which carries the docs and the fuzz corpus whose long lines lintian's experimental checks
    flag, errors and warnings fail; the rest is reported."""
    run = subprocess.run(["lintian", "--pedantic", "--display-info", "--display-experimental",
                          "--show-overrides", changes], capture_output=True, text=True)
    tags = [line for line in run.stdout.splitlines() if re.match(r"[EWIPXO]: ", line)]
    for line in tags:
        tag = line.split(": ", 2)[2].split()[0] if line.count(": ") >= 2 else line
        if only_errors_and_warnings:
            if line.startswith(("E: ", "W: ")):
                failures.append(f"lintian: {line}")
        elif not ((line.startswith("I: ") and tag in EXPLAINED_TAGS) or
                  (line.startswith("O: ") and tag in OVERRIDDEN_TAGS)):
            failures.append(f"lintian: {line}")
    if run.returncode != 0 and not tags:
        failures.append(f"lintian ended with {run.returncode}: {run.stderr.strip()}")
    return tags


def main():
    source = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="tessaryn-deb-") as root:
        build_package(source, root)
        deb = one(os.path.join(root, "tessaryn_*.deb"))
        dbgsym_deb = one(os.path.join(root, "tessaryn-dbgsym_*.deb"))
        changes = one(os.path.join(root, "tessaryn_*.changes"))

        field = lambda name: output("dpkg-deb", "-f", deb, name).strip()
        if field("Package") != "tessaryn":
            failures.append(f"package name {field('Package')!r}")
        # debian/changelog names the package's version, CMake the program's: one upstream
        # version, then the Debian revision.
        with open(os.path.join(source, "CMakeLists.txt")) as cmake:
            version = re.search(r"project\(Tessaryn VERSION ([0-9.]+)", cmake.read())[1]
        if not re.fullmatch(re.escape(version) + r"-[0-9]+", field("Version")):
            failures.append(f"the package's version {field('Version')} is not the program's "
                            f"{version} and a Debian revision: add an entry to debian/changelog")
        depends = [re.split(r"[ (]", d.strip())[0] for d in field("Depends").split(",")]
        for package in REQUIRED_DEPENDS:
            if package not in depends:
                failures.append(f"Depends lacks {package}: {field('Depends')!r}")

        listing = output("dpkg-deb", "-c", deb)
        modes = {line.split()[-1].lstrip("./"): line.split()[0] for line in listing.splitlines()}
        for name in EXPECTED:
            if name not in modes:
                failures.append(f"the package lacks {name}")
        if modes.get("usr/bin/tessaryn", "-rwxr-xr-x") != "-rwxr-xr-x":
            failures.append(f"the executable's mode is {modes['usr/bin/tessaryn']}")

        unpacked = os.path.join(root, "unpacked")
        dbgsym = os.path.join(root, "dbgsym")
        subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
        subprocess.run(["dpkg-deb", "-x", dbgsym_deb, dbgsym], check=True)
        check_executable(unpacked, dbgsym, failures)
        # The menu entry names the installed program itself, not the build's staging folder.
        with open(os.path.join(unpacked, f"usr/share/applications/{APP_ID}.desktop")) as entry:
            lines = entry.read().splitlines()
        for line in ("Exec=/usr/bin/tessaryn %f", "TryExec=/usr/bin/tessaryn",
                     "StartupNotify=true"):
            if line not in lines:
                failures.append(f"the desktop file lacks {line!r}")
        tags = check_lintian(changes, failures)
        tags += check_lintian(build_source_package(source, root, version), failures,
                              only_errors_and_warnings=True)
        if len(sys.argv) > 2 and not failures:
            keep = os.path.abspath(sys.argv[2])
            shutil.rmtree(keep, ignore_errors=True)
            os.makedirs(keep)
            for package in (deb, dbgsym_deb):
                shutil.copy2(package, keep)

    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    if failures:
        return 1
    print(f"{os.path.basename(deb)} and {os.path.basename(dbgsym_deb)}: all {len(EXPECTED)} "
          f"files, Depends: {', '.join(depends)}; lintian --pedantic: "
          f"{'; '.join(tags) if tags else 'no tag'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
