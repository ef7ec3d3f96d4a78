#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz/) and runs each for a bounded time.
# Usage: fuzz/run.sh [seconds per target, default 60]
# The targets run side by side; inputs they find go to a scratch folder, the committed seeds in
# fuzz/corpus are only read. A crash or a hang leaves its input in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

seconds="${1:-60}"
build="${TESSARYN_FUZZ_BUILD:-build-fuzz}"
targets=(LineReader FieldReader LoadDatabase HandOffReader RoundTrip ThreadedLoad)

scripts/ensure-packages.sh "${FUZZ_PACKAGES[@]}"
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

# A freed block is held back from reuse for 16 MiB of later allocations, not ASan's 256 MiB: an
# input allocates a few KiB, so a use after free within it is still caught, and five targets side
# by side need some 350 MiB instead of 2 GiB.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"

mkdir -p "$build/artifacts" "$build/logs"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Inputs of up to 4 KiB: the small pieces cover the first KiB of an input, the later reads
# bring the rest, and longer inputs would only make each run slower.
pids=()
for target in "${targets[@]}"; do
    mkdir -p "$scratch/$target"
    "$build/Fuzz$target" "$scratch/$target" fuzz/corpus \
        -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        >"$build/logs/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    if wait "${pids[$i]}"; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log")"
        echo "Fuzz$target: ${runs:-?} executions in ${seconds} s, no failure"
    else
        echo "Fuzz$target FAILED; the end of its log ($build/logs/$target.log):" >&2
        tail -n 40 "$build/logs/$target.log" >&2
        failed=1
    fi
done
exit "$failed"
