// Opening the large database from the command line: until the list's first paint, and until
// every entry is in the list, against the least any loader does, reading the file and finding
// its line ends. The window loads on a worker, so the first paint should not wait for the file.
#include "BenchDatabase.h"
#include "RatioReport.h"
#include "WindowDriver.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tessaryn;

namespace {

bench::LargeDatabase& Database() {
    static bench::LargeDatabase database;
    return database;
}

void BM_ReadAndFindLineEnds(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::ReadAndFindLineEnds(Database().path));
    }
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    bench::TempFolder appFolder;
    for (auto _ : state) {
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
}

BENCHMARK(BM_ReadAndFindLineEnds)->Apply(bench::MeasureInMilliseconds);
BENCHMARK(BM_OpenToFirstPaint)->Apply(bench::MeasureInMilliseconds);
BENCHMARK(BM_OpenUntilEveryEntryListed)->Apply(bench::MeasureInMilliseconds);

} // namespace

int main(int argc, char** argv) {
    bench::UseOffscreenUnlessSet();
    QApplication application(argc, argv);
    Database();
    return bench::RunWithRatios(
        argc, argv,
        {{"open until listed vs read+memchr", "BM_OpenUntilEveryEntryListed",
          "BM_ReadAndFindLineEnds", false, 3.0},
         {"open to first paint vs read+memchr", "BM_OpenToFirstPaint", "BM_ReadAndFindLineEnds",
          false, 1.0}});
}
