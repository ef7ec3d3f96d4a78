#!/bin/sh
# Kills 1,000,000-entry saves, in place and by rename, at moments spread evenly over every phase
# of the save, and checks each file after the next open (see tests/faults/KillCampaign.cpp).
# Needs the default build: cmake --preset default && cmake --build --preset default -j4
# Usage: scripts/kill-campaign.sh [entries] [kills per mode] [seed]
set -eu
here=$(dirname "$0")/..
program="$here/build/tests/faults/KillCampaign"
if [ ! -x "$program" ]; then
    echo "build first: $program is missing" >&2
    exit 2
fi
exec "$program" --mode both --entries "${1:-1000000}" --kills "${2:-320}" --seed "${3:-20261225}"
