#!/usr/bin/env bash
# Builds and runs every benchmark (Release build with debug info, in build/) and prints each
# ratio against its floor. Needs a few minutes and about 400 MB of free space in $TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

scripts/ensure-packages.sh "${BENCH_PACKAGES[@]}"
cmake --preset default >/dev/null
cmake --build --preset default --target bench
