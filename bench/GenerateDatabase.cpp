// Writes the benchmarks' realistic database to a path: bench_generate <file.dtb> [entries]
#include "BenchDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_generate <file.dtb> [entries]\n", stderr);
        return 1;
    }
    // Only leaving the count out selects the default; text with no leading number parses as 0 and
    // asks for zero entries.
    const std::size_t count =
        argc > 2 ? std::strtoull(argv[2], nullptr, 10) : tessaryn::bench::LargeEntryCount();
    // The whole content is held in memory before the write, so memory use grows with the count.
    const std::string bytes =
        tessaryn::bench::DatabaseBytes(tessaryn::bench::MakeRealisticEntries(count));
    tessaryn::bench::WriteFileOrDie(argv[1], bytes);
    std::printf("%zu entries, %zu bytes: %s\n", count, bytes.size(), argv[1]);
    return 0;
}
