// Crypt over 64 MiB against memcpy of the same buffer: the scrambler should run at memory speed.
#include "RatioReport.h"

#include "core/Crypt.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 20;

struct Buffers {
    std::vector<char> source;
    std::vector<char> target;

    Buffers() : source(kBufferSize), target(kBufferSize) {
        // The product alone would repeat every 256 bytes; the shifted term adds one more every
        // 512, so byte 0 is 0 and byte 512 is 1.
        for (std::size_t i = 0; i < kBufferSize; ++i) {
            source[i] = static_cast<char>(i * 131 + (i >> 9));
        }
    }
};

// Built on the first call and shared by the benchmarks, so they run over the same memory and the
// filling is not repeated for each.
Buffers& SharedBuffers() {
    static Buffers buffers;
    return buffers;
}

void BM_Memcpy(benchmark::State& state) {
    Buffers& buffers = SharedBuffers();
    for (auto _ : state) {
        std::memcpy(buffers.target.data(), buffers.source.data(), kBufferSize);
        // Together these two make the compiler treat the target as read, so it cannot drop a copy
        // whose result is not used.
        benchmark::DoNotOptimize(buffers.target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBufferSize));
}

void BM_CryptCopy(benchmark::State& state) {
    Buffers& buffers = SharedBuffers();
    for (auto _ : state) {
        tessaryn::CryptCopy(buffers.source.data(), kBufferSize, buffers.target.data());
        benchmark::DoNotOptimize(buffers.target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBufferSize));
}

// The loader's form: the chunk is unscrambled where it was read.
void BM_CryptInPlace(benchmark::State& state) {
    Buffers& buffers = SharedBuffers();
    for (auto _ : state) {
        // Works on the target, since the source has to keep its pattern for the copying
        // benchmarks. Each iteration takes up the bytes the last one left.
        tessaryn::CryptInPlace(buffers.target.data(), kBufferSize);
        benchmark::DoNotOptimize(buffers.target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBufferSize));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CryptCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CryptInPlace)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // The strings repeat the names of the functions registered above, so renaming a function means
    // changing its string here too.
    return tessaryn::bench::RunWithRatios(
        argc, argv,
        {{"Crypt vs memcpy (speed)", "BM_CryptCopy", "BM_Memcpy", true, 0.5},
         {"Crypt in place vs memcpy (speed)", "BM_CryptInPlace", "BM_Memcpy", true, 0.5}});
}
