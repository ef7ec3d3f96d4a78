/*
 * Runs the registered Google Benchmark cases and then judges pairs of them against ratio goals.
 * The reporter picks one time per function name out of the results as they pass through to the
 * console. Once the run ends, RunWithRatios looks up both names of each goal and hands the two
 * times to PrintRatio, where 0.0 means nothing was measured.
 */
#include "RatioReport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace tessaryn::bench {

void MeasureInMilliseconds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

namespace {

// Keeps each benchmark's time per iteration while the console shows the usual table.
class RecordingReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            // A failed run has no usable time, and zero iterations would divide by zero below.
            if (run.error_occurred || run.iterations == 0) {
                continue;
            }
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            // The bare function name, without suffixes such as "/real_time", is what a goal's
            // names must equal.
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medians_[name] = seconds;
                }
            } else if (!last_.contains(name)) {
                last_[name] = seconds;
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    [[nodiscard]] double SecondsOf(const std::string& name) const {
        if (const auto found = medians_.find(name); found != medians_.end()) {
            return found->second;
        }
        const auto found = last_.find(name);
        return found == last_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> last_;
};

} // namespace

void PrintRatio(const RatioGoal& goal, double subjectSeconds, double floorSeconds) {
    // Also keeps the division below from meeting a zero.
    if (subjectSeconds <= 0.0 || floorSeconds <= 0.0) {
        std::printf("ratio %-28s not measured (%s or %s did not run)\n", goal.label.c_str(),
                    goal.subject.c_str(), goal.floor.c_str());
        return;
    }
    // Subject 0.33 s and floor 0.30 s give 1.1 as a time ratio, within a goal of 1.2.
    const double ratio =
        goal.throughput ? floorSeconds / subjectSeconds : subjectSeconds / floorSeconds;
    const bool met = goal.throughput ? ratio >= goal.goal : ratio <= goal.goal;
    std::printf("ratio %-28s %6.3f  (%s %.4f s, %s %.4f s; goal %s %.2f) %s\n", goal.label.c_str(),
                ratio, goal.subject.c_str(), subjectSeconds, goal.floor.c_str(), floorSeconds,
                goal.throughput ? ">=" : "<=", goal.goal, met ? "MET" : "MISSED");
    std::fflush(stdout);
}

int RunWithRatios(int argc, char** argv, const std::vector<RatioGoal>& goals) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever remains stops the program before
    // anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const RatioGoal& goal : goals) {
        PrintRatio(goal, reporter.SecondsOf(goal.subject), reporter.SecondsOf(goal.floor));
    }
    // A missed goal shows only in the printed line, not in the exit code.
    return 0;
}

} // namespace tessaryn::bench
