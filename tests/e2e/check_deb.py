#!/usr/bin/env python3
"""Makes the .deb with CPack from the build tree and checks what apt would install: the
package's name, its dependencies on Debian's Qt 6 packages, and every installed file.

usage: check_deb.py CPACK BUILD_DIR INSTALL_PREFIX
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

REQUIRED_DEPENDS = ["libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "libstdc++6"]
APP_ID = "io.github.tessaryn.Tessaryn"


def main():
    cpack, build, prefix = sys.argv[1:4]
    prefix = prefix.strip("/")
    expected = [f"{prefix}/bin/tessaryn",
                f"{prefix}/share/applications/{APP_ID}.desktop",
                f"{prefix}/share/metainfo/{APP_ID}.metainfo.xml",
                f"{prefix}/share/mime/packages/tessaryn.xml",
                f"{prefix}/share/man/man1/tessaryn.1",
                f"{prefix}/share/icons/hicolor/scalable/apps/tessaryn.svg"]
    expected += [f"{prefix}/share/icons/hicolor/{n}x{n}/apps/tessaryn.png"
                 for n in (16, 32, 48, 64, 128, 256)]
    failures = []
    with tempfile.TemporaryDirectory(prefix="tessaryn-deb-") as out:
        made = subprocess.run([cpack, "-G", "DEB", "-B", out,
                               "--config", os.path.join(build, "CPackConfig.cmake")],
                              capture_output=True, text=True)
        if made.returncode != 0:
            print(made.stdout, made.stderr, file=sys.stderr)
            return 1
        debs = glob.glob(os.path.join(out, "tessaryn_*.deb"))
        if len(debs) != 1:
            print(f"expected one tessaryn_*.deb, found {os.listdir(out)}", file=sys.stderr)
            return 1
        deb = debs[0]
        field = lambda name: subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True,
                                            text=True, check=True).stdout.strip()
        if field("Package") != "tessaryn":
            failures.append(f"package name {field('Package')!r}")
        depends = [re.split(r"[ (]", d.strip())[0] for d in field("Depends").split(",")]
        for package in REQUIRED_DEPENDS:
            if package not in depends:
                failures.append(f"Depends lacks {package}: {field('Depends')!r}")
        listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                                 check=True).stdout
        files = {line.split()[-1].lstrip("./") for line in listing.splitlines()}
        for name in expected:
            if name not in files:
                failures.append(f"the package lacks {name}")
        mode = [line.split()[0] for line in listing.splitlines()
                if line.split()[-1].lstrip("./") == f"{prefix}/bin/tessaryn"]
        if mode and mode[0] != "-rwxr-xr-x":
            failures.append(f"the executable's mode is {mode[0]}")
        depends_text = ", ".join(depends)
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    if not failures:
        print(f"{os.path.basename(deb)}: all {len(expected)} files, "
              f"Depends: {depends_text}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
