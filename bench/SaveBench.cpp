// SaveDatabase of the large list against one write of the same bytes into the same folder,
// both flushed to disk as the atomic save needs.
#include "BenchDatabase.h"
#include "RatioReport.h"

#include "core/Database.h"
#include "databasewindow/EntryListModel.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace tessaryn;

namespace {

struct SaveFixture {
    bench::TempFolder folder;
    EntryListModel list;
    std::string bytes;

    SaveFixture() {
        const EntryBuffer entries = bench::MakeRealisticEntries(bench::LargeEntryCount());
        for (std::size_t i = 0; i < entries.Count(); ++i) {
            list.Append(entries.EntryAt(i));
        }
        bytes = bench::DatabaseBytes(entries);
    }
};

SaveFixture& Fixture() {
    static SaveFixture fixture;
    return fixture;
}

void BM_WriteOnceAndFlush(benchmark::State& state) {
    const std::string path = Fixture().folder.File("floor.dtb");
    const std::string& bytes = Fixture().bytes;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        ::fsync(fd);
        ::close(fd);
        if (written != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("short write");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void BM_SaveDatabase(benchmark::State& state) {
    const std::string path = Fixture().folder.File("saved.dtb");
    for (auto _ : state) {
        if (!SaveDatabase(path, Fixture().list)) {
            state.SkipWithError("SaveDatabase failed");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Fixture().bytes.size()));
}

BENCHMARK(BM_WriteOnceAndFlush)->Apply(bench::MeasureInMilliseconds);
BENCHMARK(BM_SaveDatabase)->Apply(bench::MeasureInMilliseconds);

} // namespace

int main(int argc, char** argv) {
    Fixture();
    return bench::RunWithRatios(
        argc, argv,
        {{"SaveDatabase vs write+fsync", "BM_SaveDatabase", "BM_WriteOnceAndFlush", false, 1.3}});
}
