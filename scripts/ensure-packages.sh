#!/usr/bin/env bash
# Installs the Debian packages given as arguments that are not installed yet.
# As root it uses apt-get, otherwise sudo; when neither can work it prints the line to run, and
# who must run it.
# While another apt or dpkg run holds its locks (an unattended upgrade, apt's daily update) it
# waits for them, up to TESSARYN_APT_WAIT seconds (default 900), instead of failing at once.
set -euo pipefail

missing=()
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

wait_seconds="${TESSARYN_APT_WAIT:-900}"
deadline=$((SECONDS + wait_seconds))

# DPkg::Lock::Timeout makes apt wait for dpkg's own lock; apt-get update's lists lock and the
# download cache's lock are not covered by it, so a run refused for a held lock is tried again.
retry_while_locked() {
    local errors
    errors="$(mktemp)"
    while true; do
        if "$@" 2>"$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return 0
        fi
        if ! grep -q 'Could not get lock' "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
            cat "$errors" >&2
            rm -f "$errors"
            return 1
        fi
        echo "Waiting for another package manager to finish ($(grep -m1 'Could not get lock' "$errors"))" >&2
        sleep 5
    done
}

install() {
    local apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$wait_seconds")
    retry_while_locked "$@" "${apt_get[@]}" update -qq &&
        retry_while_locked "$@" "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    install
elif ! command -v sudo >/dev/null 2>&1; then
    echo "Cannot install the missing packages: this is not root and there is no sudo." >&2
    echo "Run this first, as root:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
else
    echo "Installing: ${missing[*]}"
    if ! install sudo; then
        echo "Cannot install the missing packages. Run this first:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi
