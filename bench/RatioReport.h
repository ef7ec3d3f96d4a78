#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace tessaryn::bench {

// One figure that counts: a benchmark against its floor, both run in the same binary.
struct RatioGoal {
    std::string label;
    std::string subject; // benchmark function names, as registered
    std::string floor;
    // Throughput goals compare speed (floor time / subject time, at least the goal); the others
    // compare time (subject time / floor time, at most the goal).
    bool throughput = false;
    double goal = 1.0;
};

// How every benchmark here is run: wall-clock time in milliseconds, the median of five runs.
void MeasureInMilliseconds(benchmark::internal::Benchmark* benchmark);

// Runs the registered benchmarks as Google Benchmark's own main would, then prints one
// "ratio" line per goal, from the median of the repetitions when there are several.
int RunWithRatios(int argc, char** argv, const std::vector<RatioGoal>& goals);

// The line RunWithRatios prints, for the programs that time things themselves.
void PrintRatio(const RatioGoal& goal, double subjectSeconds, double floorSeconds);

} // namespace tessaryn::bench
