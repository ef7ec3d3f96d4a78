#!/usr/bin/env bash
# Builds Tessaryn and starts it; any arguments are handed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}"
# The program alone: the tests and what they need are left to scripts/test.sh.
cmake --preset run >/dev/null
cmake --build --preset run
exec build-run/app/tessaryn "$@"
