// Opening the large database in the database window up to the list's first paint, against
// LoadDatabase alone: showing the entries should add little to reading them.
#include "BenchDatabase.h"
#include "RatioReport.h"
#include "WindowDriver.h"

#include "core/Database.h"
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

void BM_LoadDatabaseOnly(benchmark::State& state) {
    for (auto _ : state) {
        auto model = std::make_unique<EntryListModel>();
        benchmark::DoNotOptimize(LoadDatabase(Database().path, *model).ValueOr(0));
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

void BM_OpenDatabaseWindowToFirstPaint(benchmark::State& state) {
    bench::TempFolder appFolder;
    std::size_t shown = 0;
    for (auto _ : state) {
        auto start = std::make_unique<bench::CommandLineStart>(appFolder.Path(), Database().path);
        start->WaitForListPaint();
        state.PauseTiming();
        shown = start->Main().DatabaseWindow()->Entries().Count();
        start.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The placeholder entry comes first, then the file's.
    if (shown != bench::kLargeDatabaseEntries + 1) {
        state.SkipWithError("the window did not list the whole database");
    }
}

// Until the list has placed its last row too, so the scroll bar spans the whole database: the
// list lays its rows out in batches after the first paint.
void BM_OpenDatabaseWindowToFullLayout(benchmark::State& state) {
    bench::TempFolder appFolder;
    for (auto _ : state) {
        auto start = std::make_unique<bench::CommandLineStart>(appFolder.Path(), Database().path);
        start->WaitForListPaint();
        start->WaitForFullLayout();
        state.PauseTiming();
        start.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_LoadDatabaseOnly)->Apply(bench::MeasureInMilliseconds);
BENCHMARK(BM_OpenDatabaseWindowToFirstPaint)->Apply(bench::MeasureInMilliseconds);
BENCHMARK(BM_OpenDatabaseWindowToFullLayout)->Apply(bench::MeasureInMilliseconds);

} // namespace

int main(int argc, char** argv) {
    bench::UseOffscreenUnlessSet();
    QApplication application(argc, argv);
    Database();
    return bench::RunWithRatios(
        argc, argv,
        {{"open to first paint vs Load", "BM_OpenDatabaseWindowToFirstPaint", "BM_LoadDatabaseOnly",
          false, 1.3},
         {"open to full layout vs Load", "BM_OpenDatabaseWindowToFullLayout", "BM_LoadDatabaseOnly",
          false, 1.3}});
}
