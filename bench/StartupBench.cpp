// Start-up of the program to the first paint of its main window, against a bare Qt main window
// started the same way; and a command-line start with an empty and with the large database, to
// the database window's first paint, against a bare window holding a list and six buttons. The
// executables end themselves at their first paint.
#include "BenchDatabase.h"
#include "RatioReport.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Declared at global scope so that it names the C library's variable; inside the namespace below
// it would be a different one.
extern char** environ;

namespace {

std::vector<std::string> OffscreenEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The "=" belongs to the prefix, so a longer name such as QT_QPA_PLATFORMTHEME is kept.
        // Dropping the inherited entry leaves a single setting for the child to find.
        if (std::string_view(*entry).starts_with("QT_QPA_PLATFORM=")) {
            continue;
        }
        entries.emplace_back(*entry);
    }
    entries.emplace_back("QT_QPA_PLATFORM=offscreen");
    return entries;
}

// One iteration is a whole child process, from spawn to exit. The child's work is not CPU time of
// this process, so the registrations below need UseRealTime. Environment and arguments are built
// ahead of the loop and stay out of the timing.
void StartUntilFirstPaint(benchmark::State& state, const char* executable,
                          const char* option = nullptr) {
    std::vector<std::string> environment = OffscreenEnvironment();
    // These pointers reach into the strings of environment, which must stay alive and unchanged
    // until the last spawn.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program(executable);
    std::string argument(option != nullptr ? option : "");
    // Without an option the second element is already null and ends the list there.
    char* argv[] = {program.data(), option != nullptr ? argument.data() : nullptr, nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        // The error comes back as the return value, and the path is used as given, with no search
        // through PATH.
        if (::posix_spawn(&child, executable, nullptr, nullptr, argv, envp.data()) != 0) {
            state.SkipWithError("could not start the executable");
            break;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The exit code means something only after a normal exit, so a child killed by a signal is
        // caught by the first test. The run is then marked as failed, and its goal prints "not
        // measured".
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the executable did not end at its first paint");
            break;
        }
    }
}

void BM_StartBareWindow(benchmark::State& state) {
    StartUntilFirstPaint(state, TESSARYN_BENCH_BARE_WINDOW);
}

void BM_StartBareWindowWithText(benchmark::State& state) {
    StartUntilFirstPaint(state, TESSARYN_BENCH_BARE_WINDOW, "--text");
}

void BM_StartTessaryn(benchmark::State& state) {
    StartUntilFirstPaint(state, TESSARYN_BENCH_PROGRAM);
}

void BM_StartBareListWindow(benchmark::State& state) {
    StartUntilFirstPaint(state, TESSARYN_BENCH_BARE_WINDOW, "--list");
}

// Built on the first call and kept until the program ends, so every repetition opens the same
// file.
tessaryn::bench::LargeDatabase& Large() {
    static tessaryn::bench::LargeDatabase database;
    return database;
}

// The folder is declared before the path because the path's initialiser uses it. The file holds
// just one line break.
const std::string& Empty() {
    static tessaryn::bench::TempFolder folder;
    static const std::string path = [] {
        std::string file = folder.File("Empty.dtb");
        tessaryn::bench::WriteFileOrDie(file, "\r\n");
        return file;
    }();
    return path;
}

void BM_StartTessarynWithEmptyDatabase(benchmark::State& state) {
    StartUntilFirstPaint(state, TESSARYN_BENCH_PROGRAM, Empty().c_str());
}

void BM_StartTessarynWithLargeDatabase(benchmark::State& state) {
    StartUntilFirstPaint(state, TESSARYN_BENCH_PROGRAM, Large().path.c_str());
}

// MinTime applies to each repetition: with starts of 250 ms, one repetition takes about four of
// them, and the median is drawn from five such averages.
BENCHMARK(BM_StartBareWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartBareWindowWithText)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartTessaryn)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartBareListWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartTessarynWithEmptyDatabase)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartTessarynWithLargeDatabase)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // Made before the clock starts; the file stays in the page cache.
    Large();
    // Called here for its side effect, so that writing the file does not fall into the first
    // measured run.
    Empty();
    // The names must match the registered functions letter for letter. All four goals compare
    // time: a floor of 0.50 s allows a subject up to about 0.60 s. The start with the empty
    // database serves twice, as floor for the large one and as subject against the bare list.
    return tessaryn::bench::RunWithRatios(
        argc, argv,
        {{"start-up vs bare Qt window", "BM_StartTessaryn", "BM_StartBareWindow", false, 1.2},
         {"start-up vs bare window with text", "BM_StartTessaryn", "BM_StartBareWindowWithText",
          false, 1.2},
         {"command-line large vs empty", "BM_StartTessarynWithLargeDatabase",
          "BM_StartTessarynWithEmptyDatabase", false, 1.2},
         {"command-line empty vs bare list", "BM_StartTessarynWithEmptyDatabase",
          "BM_StartBareListWindow", false, 1.2}});
}
