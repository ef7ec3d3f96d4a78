#!/usr/bin/env bash
# Builds Tessaryn and starts it; any arguments are handed to the program. The program starts in
# the folder this script was called from, so a relative database path means what was typed.
set -euo pipefail
repository="$(cd "$(dirname "$0")/.." && pwd)"
source "$repository/scripts/packages.sh"

# The program is a window on a graphical session: without one, say so before minutes of building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "tessaryn: cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set):" \
        "set DISPLAY or WAYLAND_DISPLAY" >&2
    exit 1
fi

"$repository/scripts/ensure-packages.sh" "${RUN_PACKAGES[@]}"
# The program alone: the tests and what they need are left to scripts/test.sh.
(
    cd "$repository"
    cmake --preset run >/dev/null
    cmake --build --preset run
)
exec "$repository/build-run/app/tessaryn" "$@"
