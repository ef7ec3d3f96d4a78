#!/usr/bin/env bash
# Peak resident memory of the program holding the large database, less that of the program
# holding an empty one, divided by the file's size; then the same for three shapes of file that
# are not lists of paths: one 200 MiB line, 200 MiB of empty lines and a 256 MiB sparse file;
# then one 150 MiB line that starts with "/", against the same line without it.
# Between the two, the peak while the large list is saved, against the memory before the save.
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

# Memory during a save: the large list saved back into its file through the window's Save; the
# peak resident memory while the save runs against the resident memory before it began. Three
# runs; the median and the spread of the ratio.
saves=()
for _ in 1 2 3; do
    out=$("$bin/bench_memory" "$work/Large.dtb" save | tail -n 1)
    saves+=("$(awk -v before="$(sed -n 's/.*rss_before_save_kib \([0-9]*\).*/\1/p' <<<"$out")" \
                   -v peak="$(sed -n 's/.*save_peak_rss_kib \([0-9]*\).*/\1/p' <<<"$out")" \
                   'BEGIN { printf "%.4f %d %d\n", peak / before, peak, before }')")
done
printf '%s\n' "${saves[@]}" | sort -n | awk '{ r[NR] = $1; p[NR] = $2; b[NR] = $3 }
    END {
        printf "memory: during a save, peak RSS %d KiB against %d KiB before it (median run); ratios %.4f-%.4f\n", p[2], b[2], r[1], r[3]
        printf "ratio %-28s %6.4f  (spread %.4f; goal <= 1.1) %s\n", "memory during save vs before", r[2], r[3] - r[1], r[2] <= 1.1 ? "MET" : "MISSED"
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

# Memory given back: a list of TESSARYN_BENCH_RETURN_ENTRIES entries (3,000,000 unless set)
# opened from the command line, then left ("<< Back" No or Yes), replaced (the main window's
# New Database, or its Open Database of 1,000 entries), emptied (Clear Database) or cut to its
# first tenth (all after it selected, then "Remove from List"); the last two keep an undo step.
# Afterwards the resident memory is held against what the list that remains needs: the same
# path taken with an empty database, plus the remaining entries' bytes and an 8-byte end each.
# Three interleaved runs of each path; the median and the spread of the ratio, and for the two
# with an undo step how long its undo took to bring the entries back, and the longest the
# window's thread was held meanwhile.
TESSARYN_BENCH_ENTRIES=${TESSARYN_BENCH_RETURN_ENTRIES:-3000000} \
    "$bin/bench_generate" "$work/Return.dtb" >/dev/null
TESSARYN_BENCH_ENTRIES=1000 "$bin/bench_generate" "$work/Small.dtb" >/dev/null
field() { sed -n "s/.* $1 \([0-9]*\).*/\1/p"; }
for path in back-no back-yes new open-small clear remove-most; do
    runs=() undos=() steps=()
    for _ in 1 2 3; do
        large=$("$bin/bench_memory_return" "$work/Return.dtb" "$work/Small.dtb" "$path")
        undos+=("$(field undo_ms <<<"$large")")
        steps+=("$(field undo_longest_step_us <<<"$large")")
        empty=$("$bin/bench_memory_return" "$work/Empty.dtb" "$work/Small.dtb" "$path")
        runs+=("$(awk -v after="$(field rss_after_kib <<<"$large")" \
                      -v list="$(field list_kib <<<"$large")" \
                      -v base="$(field rss_after_kib <<<"$empty")" \
                      -v baselist="$(field list_kib <<<"$empty")" \
                      'BEGIN { need = base - baselist + list; printf "%.3f %d %d\n", after / need, after, need }')")
    done
    printf '%s\n' "${runs[@]}" | sort -n | awk -v path="$path" '{ r[NR] = $1; a[NR] = $2; n[NR] = $3 }
        END {
            printf "memory: after %s, RSS %d KiB against %d KiB needed (median run); ratios %.3f-%.3f\n", path, a[2], n[2], r[1], r[3]
            printf "ratio %-28s %6.3f  (spread %.3f; goal <= 1.1) %s\n", "memory after " path, r[2], r[3] - r[1], r[2] <= 1.1 ? "MET" : "MISSED"
        }'
    if [[ -n "${undos[0]}" ]]; then
        read -r undo undo_spread < <(printf '%s\n' "${undos[@]}" | median_spread)
        read -r step step_spread < <(printf '%s\n' "${steps[@]}" | median_spread)
        printf 'memory: undo after %s brought the entries back in %d ms (spread %d); the window was held at most %.1f ms at a time (spread %.1f)\n' \
            "$path" "$undo" "$undo_spread" "$(awk -v us="$step" 'BEGIN { print us / 1000 }')" "$(awk -v us="$step_spread" 'BEGIN { print us / 1000 }')"
    fi
done
