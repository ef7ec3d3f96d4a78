#!/usr/bin/env bash
# Peak resident memory of the program holding the large database, less that of the program
# holding an empty one, divided by the file's size; then the same for three shapes of file that
# are not lists of paths: one 200 MiB line, 200 MiB of empty lines and a 256 MiB sparse file.
# Usage: bench/memory.sh <folder of the bench executables>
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

# Written as the database format has them: 'a' is stored as 0xE1, an empty line as CR LF, and a
# sparse file reads as zero bytes, one line of 0x80 bytes once unscrambled.
head -c $((200 * 1024 * 1024)) /dev/zero | tr '\0' '\341' >"$work/OneLine.dtb"
yes $'\r' | head -c $((200 * 1024 * 1024)) >"$work/EmptyLines.dtb" || true
truncate -s 256M "$work/Sparse.dtb"
for shape in OneLine EmptyLines Sparse; do
    bytes=$(stat -c %s "$work/$shape.dtb")
    kib=$(peak "$work/$shape.dtb")
    rm -f "$work/$shape.dtb"
    awk -v empty="$empty" -v large="$kib" -v size="$bytes" -v shape="$shape" 'BEGIN {
        ratio = (large - empty) * 1024 / size
        printf "memory: peak RSS %d KiB with %s (%d bytes)\n", large, shape, size
        printf "ratio %-28s %6.3f  (goal <= 1.2) %s\n", "memory vs file, " shape, ratio, ratio <= 1.2 ? "MET" : "MISSED"
    }'
done
