#!/usr/bin/env bash
# Builds every benchmark (Release build with debug info, in build/) and runs them all three
# times; then prints each figure as the median of the three runs with their range, the goal,
# and MET only when that median meets it, with the load average before and after each run.
# Every run's own output is kept in build/bench-runs/. TESSARYN_BENCH_RUNS sets how many runs
# (3 unless set; an odd number, so that the median is one of them); TESSARYN_BENCH_ENTRIES the
# size of the database, as for the benchmarks themselves. Needs a few minutes a run and about
# 400 MB of free space in $TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

runs=${TESSARYN_BENCH_RUNS:-3}
if ((runs < 1 || runs % 2 == 0)); then
    echo "TESSARYN_BENCH_RUNS must be odd, got $runs" >&2
    exit 1
fi

scripts/ensure-packages.sh "${BENCH_PACKAGES[@]}"
cmake --preset default >/dev/null
logs=build/bench-runs
rm -rf "$logs"
mkdir -p "$logs"
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

for ((run = 1; run <= runs; run++)); do
    before=$(loadavg)
    echo "bench: run $run of $runs (load average $before), output in $logs/run-$run.log" >&2
    cmake --build --preset default --target bench >"$logs/run-$run.log" 2>&1 || {
        echo "bench: run $run failed; its output:" >&2
        tail -n 40 "$logs/run-$run.log" >&2
        exit 1
    }
    echo "$run $before $(loadavg)" >>"$logs/loadavg"
done

# The figures of every run: "ratio <label> <value> (... goal <= <n>) MET" from RatioReport and
# memory.sh, and "stall <what> median <ms> ms (...) goal <= <n> ms" from bench_stall.
summarise() {
    awk -v runs="$runs" '
    function keep(key, value, op, goal) {
        if (!(key in count)) { order[++keys] = key; sense[key] = op; target[key] = goal }
        values[key, ++count[key]] = value
    }
    { gsub(/\033\[[0-9;]*m/, "") } # the colours of Google Benchmark'"'"'s table
    /^ratio / && / not measured / { next }
    /^ratio / && match($0, /goal (<=|>=) [0-9.]+/) {
        split(substr($0, RSTART, RLENGTH), g, " ")
        line = substr($0, 7)
        if (!match(line, /-?[0-9]+\.[0-9]+  \(/)) next
        label = substr(line, 1, RSTART - 1); sub(/ +$/, "", label)
        keep("ratio " label, substr(line, RSTART, RLENGTH - 3) + 0, g[2], g[3])
        next
    }
    /^stall / && match($0, /median +[0-9.]+ ms/) {
        split(substr($0, RSTART, RLENGTH), m, " ")
        match($0, /goal <= [0-9.]+/); split(substr($0, RSTART, RLENGTH), g, " ")
        keep("stall " $2 " (ms)", m[2] + 0, g[2], g[3])
    }
    END {
        printf "%-46s %9s  %-19s %-9s %s\n", "figure", "median", "range of the runs", "goal", ""
        for (k = 1; k <= keys; k++) {
            key = order[k]; n = count[key]
            for (i = 1; i <= n; i++) sorted[i] = values[key, i]
            for (i = 2; i <= n; i++) {          # insertion sort: a handful of values
                v = sorted[i]; j = i - 1
                while (j >= 1 && sorted[j] > v) { sorted[j + 1] = sorted[j]; j-- }
                sorted[j + 1] = v
            }
            median = sorted[int((n + 1) / 2)]
            met = sense[key] == "<=" ? median <= target[key] : median >= target[key]
            note = n == runs ? "" : sprintf(" (in %d of %d runs)", n, runs)
            printf "%-46s %9.3f  %-19s %-9s %s%s\n", key, median,
                   sprintf("%.3f-%.3f", sorted[1], sorted[n]), sense[key] " " target[key],
                   met ? "MET" : "MISSED", note
        }
    }' "$@"
}

echo
echo "bench: $runs runs, each figure the median of the runs and their range"
summarise "$logs"/run-*.log
echo
while read -r run b1 b5 b15 a1 a5 a15; do
    echo "load average (1, 5, 15 min) run $run: before $b1 $b5 $b15, after $a1 $a5 $a15"
done <"$logs/loadavg"
