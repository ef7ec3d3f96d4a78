#!/usr/bin/env bash
# Builds Tessaryn and starts it; any arguments are handed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}"
cmake --preset default >/dev/null
cmake --build --preset default --target tessaryn
exec build/app/tessaryn "$@"
