#!/usr/bin/env bash
# Peak resident memory of the program holding the large database, less that of the program
# holding an empty one, divided by the file's size; then the same for three shapes of file that
# are not lists of paths: one 200 MiB line, 200 MiB of empty lines and a 256 MiB sparse file;
# then one 150 MiB line that starts with "/", against the same line without it.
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

# A row whose entry starts with "/" is checked for a missing file. However long the entry, that
# must cost about nothing beside the same entry without the "/": three interleaved runs of each,
# the median and the spread of each, and the ratio of the medians.
{ printf '\257'; head -c $((150 * 1024 * 1024)) /dev/zero | tr '\0' '\341'; } >"$work/Slash.dtb"
head -c $((150 * 1024 * 1024)) /dev/zero | tr '\0' '\341' >"$work/NoSlash.dtb"
# "median spread" of numbers given one a line.
median_spread() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[NR] - v[1] }'; }
slash=() noslash=()
for _ in 1 2 3; do
    slash+=("$(peak "$work/Slash.dtb")")
    noslash+=("$(peak "$work/NoSlash.dtb")")
done
rm -f "$work/Slash.dtb" "$work/NoSlash.dtb"
read -r with with_spread < <(printf '%s\n' "${slash[@]}" | median_spread)
read -r without without_spread < <(printf '%s\n' "${noslash[@]}" | median_spread)
awk -v with="$with" -v ws="$with_spread" -v without="$without" -v wos="$without_spread" 'BEGIN {
    printf "memory: peak RSS median %d KiB (spread %d) with a 150 MiB line after a \"/\", %d KiB (spread %d) without it\n", with, ws, without, wos
    ratio = with / without
    printf "ratio %-28s %6.3f  (goal <= 1.1) %s\n", "line after a / vs without", ratio, ratio <= 1.1 ? "MET" : "MISSED"
}'
