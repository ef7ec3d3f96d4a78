#!/usr/bin/env python3
"""What a newcomer meets in scripts/: run.sh starts the program in the caller's folder and says
at once when there is no display, and ensure-packages.sh tells the truth about who must install
what. The scripts run from a copy of the repository's scripts/ and debian/control, with cmake
replaced by a stand-in that 'builds' a program recording where and how it was started, so no
real build is made.

usage: setup_scripts.py SOURCE_DIR
"""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print(f"FAIL: {what}", file=sys.stderr)


# Stands in for cmake: `cmake --build --preset run` leaves a build-run/app/tessaryn that writes
# its working folder and arguments to $RECORD.
FAKE_CMAKE = r"""#!/bin/sh
echo "$PWD $*" >> "$CMAKE_CALLS"
if [ "$1" = --build ]; then
    mkdir -p build-run/app
    cat > build-run/app/tessaryn <<'PROGRAM'
#!/usr/bin/env python3
import json, os, sys
json.dump({"cwd": os.getcwd(), "args": sys.argv[1:]}, open(os.environ["RECORD"], "w"))
PROGRAM
    chmod +x build-run/app/tessaryn
fi
"""


def make_repository(source, root):
    repository = os.path.join(root, "repository")
    os.makedirs(os.path.join(repository, "debian"))
    shutil.copytree(os.path.join(source, "scripts"), os.path.join(repository, "scripts"))
    shutil.copy(os.path.join(source, "debian", "control"), os.path.join(repository, "debian"))
    return repository


def fake_tools(root):
    tools = os.path.join(root, "tools")
    os.makedirs(tools)
    cmake = os.path.join(tools, "cmake")
    with open(cmake, "w") as out:
        out.write(FAKE_CMAKE)
    os.chmod(cmake, 0o755)
    return tools


def run_script(repository, tools, root, display):
    caller = os.path.join(root, "somewhere else")
    os.makedirs(os.path.join(caller, "lists"), exist_ok=True)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(display)
    env["PATH"] = tools + os.pathsep + env.get("PATH", "/usr/bin:/bin")
    env["CMAKE_CALLS"] = os.path.join(root, "cmake-calls")
    env["RECORD"] = os.path.join(root, "record.json")
    for name in (env["CMAKE_CALLS"], env["RECORD"]):
        if os.path.exists(name):
            os.remove(name)
    result = subprocess.run([os.path.join(repository, "scripts", "run.sh"), "lists/a b.dtb"],
                            cwd=caller, env=env, capture_output=True, text=True, timeout=60)
    record = json.load(open(env["RECORD"])) if os.path.exists(env["RECORD"]) else None
    return result, record, os.path.exists(env["CMAKE_CALLS"]), caller


def run_from_the_callers_folder(repository, tools, root):
    result, record, built, caller = run_script(repository, tools, root, {"DISPLAY": ":99"})
    check(result.returncode == 0, f"run.sh ended with {result.returncode}: {result.stderr}")
    check(built, "run.sh did not build")
    check(record is not None and record["cwd"] == caller,
          f"the program started in {record and record['cwd']!r}, not in {caller!r}")
    check(record is not None and record["args"] == ["lists/a b.dtb"],
          f"the program was given {record and record['args']!r}")


def no_display_before_the_build(repository, tools, root):
    result, record, built, _ = run_script(repository, tools, root, {})
    lines = result.stderr.splitlines()
    check(result.returncode == 1, f"run.sh without a display ended with {result.returncode}")
    check(len(lines) == 1 and lines[0].startswith("tessaryn: cannot open a display")
          and "set DISPLAY or WAYLAND_DISPLAY" in lines[0],
          f"run.sh without a display said {result.stderr!r}")
    check(not built and record is None, "run.sh built or started the program without a display")


def as_unprivileged_user():
    if os.geteuid() != 0:
        return []
    return [shutil.which("setpriv"), "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]


def no_sudo_says_as_root(repository, root):
    # A PATH with the script's tools but no sudo, as on a machine without it.
    bare = os.path.join(root, "bare")
    os.makedirs(bare)
    for tool in ("bash", "dpkg-query", "grep", "id", "env", "mktemp", "cat", "rm", "sleep"):
        found = shutil.which(tool)
        if found:
            os.symlink(found, os.path.join(bare, tool))
    for folder in (root, repository, os.path.join(repository, "scripts")):
        os.chmod(folder, 0o755)
    script = os.path.join(repository, "scripts", "ensure-packages.sh")
    result = subprocess.run(as_unprivileged_user() + [os.path.join(bare, "bash"), script,
                                                      "tessaryn-no-such-package"],
                            env={"PATH": bare, "HOME": "/tmp"}, cwd="/",
                            capture_output=True, text=True, timeout=60)
    said = result.stdout + result.stderr
    check(result.returncode == 1, f"ensure-packages.sh ended with {result.returncode}: {said}")
    check("as root" in said and "  apt-get install tessaryn-no-such-package" in said.splitlines(),
          f"without sudo, ensure-packages.sh said {said!r}")
    check("sudo apt-get" not in said and "Installing" not in said,
          f"without sudo, ensure-packages.sh promised what it cannot do: {said!r}")


def main():
    source = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tessaryn-scripts-") as root:
        repository = make_repository(source, root)
        tools = fake_tools(root)
        run_from_the_callers_folder(repository, tools, root)
        no_display_before_the_build(repository, tools, root)
        no_sudo_says_as_root(repository, root)
    if FAILURES:
        return 1
    print("scripts: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
