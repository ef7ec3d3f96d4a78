#!/usr/bin/env bash
# Installs the Debian packages given as arguments that are not installed yet.
# As root it uses apt-get, otherwise sudo; when neither can work it prints the line to run.
set -euo pipefail

missing=()
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
install() {
    "$@" apt-get update -qq &&
        "$@" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
if [ "$(id -u)" -eq 0 ]; then
    install
elif command -v sudo >/dev/null 2>&1 && install sudo; then
    :
else
    echo "Cannot install the missing packages. Run this first:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
