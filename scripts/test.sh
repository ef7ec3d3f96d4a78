#!/usr/bin/env bash
# Builds Tessaryn and runs every test headless. Usage: scripts/test.sh [--sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

preset=default
[ "${CI:-}" = "true" ] && preset=ci
if [ "${1:-}" = "--sanitize" ]; then
    preset=sanitize
fi

scripts/ensure-packages.sh "${TEST_PACKAGES[@]}"
cmake --preset "$preset"
cmake --build --preset "$preset"
# GUI tests set QT_QPA_PLATFORM=offscreen themselves; nothing here needs a display.
ctest --preset "$preset" -j "$(nproc)"
