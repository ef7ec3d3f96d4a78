#!/usr/bin/env bash
# Builds every benchmark (Release build with debug info, in build/) and runs them all three
# times; then prints each figure as the median of the three runs with their range, the goal,
# and MET only when that median meets it, with the load average before and after each run.
# Every run's own output is kept in build/bench-runs/. TESSARYN_BENCH_RUNS sets how many runs
# (3 unless set; an odd number, so that the median is one of them); TESSARYN_BENCH_ENTRIES the
# size of the database, as for the benchmarks themselves. Needs a few minutes a run and about
# 400 MB of free space in $TMPDIR.
#
# A small busy machine: TESSARYN_BENCH_CPUS=0,1 runs the benchmarks on those CPUs alone
# (`taskset -c`), and TESSARYN_BENCH_BUSY=2 starts that many busy loops on the same CPUs for the
# whole time, as a build in the background would be; they are ended when the script ends.
# TESSARYN_BENCH_ONLY=bench_stall runs that one benchmark binary instead of the whole set.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

runs=${TESSARYN_BENCH_RUNS:-3}
if ((runs < 1 || runs % 2 == 0)); then
    echo "TESSARYN_BENCH_RUNS must be odd, got $runs" >&2
    exit 1
fi

cpus=${TESSARYN_BENCH_CPUS:-}
busy=${TESSARYN_BENCH_BUSY:-0}
only=${TESSARYN_BENCH_ONLY:-}
if ((busy > 0)) && [[ -z $cpus ]]; then
    echo "TESSARYN_BENCH_BUSY needs TESSARYN_BENCH_CPUS, the CPUs the loops share" >&2
    exit 1
fi
if [[ -n $only && ! $only =~ ^bench_[a-z_]+$ ]]; then
    echo "TESSARYN_BENCH_ONLY names one benchmark binary, such as bench_stall; got $only" >&2
    exit 1
fi
mode="as is, every CPU"
pinned=()
if [[ -n $cpus ]]; then
    pinned=(taskset -c "$cpus")
    mode="pinned to CPUs $cpus, with $busy busy loops on them"
fi

scripts/ensure-packages.sh "${BENCH_PACKAGES[@]}"
cmake --preset default >/dev/null
# Built before any pinning or busy loop: only the measured runs are to share the CPUs.
if [[ -n $only ]]; then
    cmake --build --preset default --target "$only" >/dev/null
    target=(build/bench/"$only")
else
    cmake --build --preset default --target bench_crypt bench_load bench_save bench_open \
        bench_startup bench_find bench_generate bench_memory bench_memory_return bench_idle \
        bench_stall >/dev/null
    target=(cmake --build --preset default --target bench)
fi

loops=()
end_loops() {
    for pid in "${loops[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${loops[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    loops=()
}
trap end_loops EXIT
trap 'end_loops; exit 130' INT TERM
for ((loop = 0; loop < busy; loop++)); do
    "${pinned[@]}" bash -c 'while :; do :; done' &
    loops+=("$!")
done
logs=build/bench-runs
rm -rf "$logs"
mkdir -p "$logs"
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

for ((run = 1; run <= runs; run++)); do
    before=$(loadavg)
    echo "bench: run $run of $runs (load average $before), output in $logs/run-$run.log" >&2
    "${pinned[@]}" "${target[@]}" >"$logs/run-$run.log" 2>&1 || {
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

end_loops

echo
echo "bench: $runs runs, each figure the median of the runs and their range; $mode"
summarise "$logs"/run-*.log
echo
while read -r run b1 b5 b15 a1 a5 a15; do
    echo "load average (1, 5, 15 min) run $run: before $b1 $b5 $b15, after $a1 $a5 $a15"
done <"$logs/loadavg"
