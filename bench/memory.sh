#!/usr/bin/env bash
# Peak resident memory of the program holding the large database, less that of the program
# holding an empty one, divided by the file's size. Usage: bench/memory.sh <folder of the
# bench executables>
set -euo pipefail
bin=${1:?usage: bench/memory.sh <folder of the bench executables>}
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaryn-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/bench_generate" "$work/Large.dtb" >/dev/null
printf '\r\n' >"$work/Empty.dtb"
size=$(stat -c %s "$work/Large.dtb")

peak() { "$bin/bench_memory" "$1" | sed -n 's/.*peak_rss_kib \([0-9]*\).*/\1/p'; }
empty=$(peak "$work/Empty.dtb")
large=$(peak "$work/Large.dtb")

awk -v empty="$empty" -v large="$large" -v size="$size" 'BEGIN {
    ratio = (large - empty) * 1024 / size
    printf "memory: peak RSS %d KiB with the large database, %d KiB with an empty one, file %d bytes\n", large, empty, size
    printf "ratio %-28s %6.3f  (goal <= 1.15) %s\n", "memory vs file size", ratio, ratio <= 1.15 ? "MET" : "MISSED"
}'
