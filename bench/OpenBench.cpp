// Opening the large database from the command line: until the list's first paint, and until
// every entry is in the list, against the least any loader does, reading the file and finding
// its line ends. The window loads on a worker, so the first paint should not wait for the file.
// TESSARYN_BENCH_ENTRIES sets the size (30000000 for the largest figures); with
// TESSARYN_BENCH_COLD=1 the page cache is dropped before every measured read and open (as root,
// under the machine's benchmark lock), so the file comes from the disk each time. Each timing
// also gives its cost per megabyte of the file (per_MB), to compare the sizes.
#include "BenchDatabase.h"
#include "RatioReport.h"
#include "WindowDriver.h"

#include "core/UsableCores.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace tessaryn;

namespace {

bench::LargeDatabase& Database() {
    static bench::LargeDatabase database;
    return database;
}

bool Cold() {
    const char* cold = std::getenv("TESSARYN_BENCH_COLD");
    return cold != nullptr && *cold != '\0' && *cold != '0';
}

// Before a measured run in the cold mode: the file leaves the page cache. False when the cache
// cannot be dropped (not root).
bool DropCaches() {
    ::sync();
    std::FILE* control = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (control == nullptr) {
        return false;
    }
    const bool written = std::fputs("3\n", control) >= 0;
    return std::fclose(control) == 0 && written;
}

// Pauses the timing around the dropping of the cache, in the cold mode; false on failure.
bool Prepare(benchmark::State& state) {
    if (!Cold()) {
        return true;
    }
    state.PauseTiming();
    const bool dropped = DropCaches();
    state.ResumeTiming();
    if (!dropped) {
        state.SkipWithError("the page cache could not be dropped (TESSARYN_BENCH_COLD needs root)");
    }
    return dropped;
}

void CountPerMegabyte(benchmark::State& state) {
    state.counters["per_MB"] = benchmark::Counter(static_cast<double>(Database().fileSize) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_ReadAndFindLineEnds(benchmark::State& state) {
    for (auto _ : state) {
        if (!Prepare(state)) {
            break;
        }
        benchmark::DoNotOptimize(bench::ReadAndFindLineEnds(Database().path));
    }
    CountPerMegabyte(state);
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    bench::TempFolder appFolder;
    for (auto _ : state) {
        if (!Prepare(state)) {
            break;
        }
        auto start = std::make_unique<bench::CommandLineStart>(appFolder.Path(), Database().path);
        start->WaitForListPaint();
        state.PauseTiming();
        start.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_OpenUntilEveryEntryListed(benchmark::State& state) {
    bench::TempFolder appFolder;
    // The placeholder entry comes first, then the file's.
    const std::size_t expected = bench::LargeEntryCount() + 1;
    std::size_t listed = 0;
    for (auto _ : state) {
        if (!Prepare(state)) {
            return;
        }
        auto start = std::make_unique<bench::CommandLineStart>(appFolder.Path(), Database().path);
        start->WaitForEntries(expected);
        state.PauseTiming();
        listed = start->Main().DatabaseWindow()->Entries().Count();
        start.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (listed != expected) {
        state.SkipWithError("the window did not list the whole database");
    }
    CountPerMegabyte(state);
}

BENCHMARK(BM_ReadAndFindLineEnds)->Apply(bench::MeasureInMilliseconds);
BENCHMARK(BM_OpenToFirstPaint)->Apply(bench::MeasureInMilliseconds);
BENCHMARK(BM_OpenUntilEveryEntryListed)->Apply(bench::MeasureInMilliseconds);

} // namespace

int main(int argc, char** argv) {
    bench::UseOffscreenUnlessSet();
    QApplication application(argc, argv);
    Database();
    // The load shares its work out among the cores it may use; on two or fewer (a small laptop,
    // or the run pinned with taskset) its goal is looser.
    const double listedGoal = UsableCores() <= 2 ? 2.5 : 1.5;
    return bench::RunWithRatios(
        argc, argv,
        {{"open until listed vs read+memchr", "BM_OpenUntilEveryEntryListed",
          "BM_ReadAndFindLineEnds", false, listedGoal},
         {"open to first paint vs read+memchr", "BM_OpenToFirstPaint", "BM_ReadAndFindLineEnds",
          false, 1.0}});
}
