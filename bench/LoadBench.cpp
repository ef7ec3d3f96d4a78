// LoadDatabase of the large database into the database window's model, against the least any
// loader must do: read the file's bytes into memory and find every line end.
#include "BenchDatabase.h"
#include "RatioReport.h"

#include "core/Database.h"
#include "databasewindow/EntryListModel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace tessaryn;

namespace {

bench::LargeDatabase& Database() {
    static bench::LargeDatabase database;
    return database;
}

// The floor reads through one reused buffer, as large as the loader's chunk: nothing is kept,
// so this is the least any loader pays for getting the bytes and finding the line ends.
void BM_ReadAndFindLineEnds(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::ReadAndFindLineEnds(Database().path));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Database().fileSize));
}

void BM_LoadDatabaseIntoModel(benchmark::State& state) {
    const std::string& path = Database().path;
    std::size_t entries = 0;
    for (auto _ : state) {
        auto model = std::make_unique<EntryListModel>();
        entries = LoadDatabase(path, *model).ValueOr(0);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    if (entries != bench::LargeEntryCount()) {
        state.SkipWithError("the database did not load whole");
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Database().fileSize));
}

BENCHMARK(BM_ReadAndFindLineEnds)->Apply(bench::MeasureInMilliseconds);
BENCHMARK(BM_LoadDatabaseIntoModel)->Apply(bench::MeasureInMilliseconds);

} // namespace

int main(int argc, char** argv) {
    // Made and cached before the clock starts; the file stays in the page cache.
    Database();
    return bench::RunWithRatios(argc, argv,
                                {{"LoadDatabase vs read+memchr", "BM_LoadDatabaseIntoModel",
                                  "BM_ReadAndFindLineEnds", false, 3.0}});
}
