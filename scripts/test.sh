#!/usr/bin/env bash
# Builds Tessaryn and runs every test headless. Usage: scripts/test.sh [--ci | --sanitize | --tsan]
#   (none)      the default preset, in build/, with the package chain that the quick
#               `ctest --preset default` leaves out (the test preset "all")
#   --ci        the same with warnings as errors, in build-ci/
#   --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
#   --tsan      ThreadSanitizer, in build-tsan/
#   (the sanitizer builds leave out the package chain, which builds a plain package of its own)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

case "${1:-}" in
"") preset=default tests=all ;;
--ci) preset=ci ;;
--sanitize) preset=sanitize ;;
--tsan) preset=tsan ;;
*)
    echo "usage: scripts/test.sh [--ci | --sanitize | --tsan]" >&2
    exit 2
    ;;
esac

scripts/ensure-packages.sh "${TEST_PACKAGES[@]}"
cmake --preset "$preset"
cmake --build --preset "$preset"
# GUI tests set QT_QPA_PLATFORM=offscreen themselves; nothing here needs a display.
ctest --preset "${tests:-$preset}" -j "$(nproc)"
