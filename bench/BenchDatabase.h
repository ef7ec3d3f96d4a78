#pragma once

#include "core/EntryBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaryn::bench {

// How many entries the large database holds: $TESSARYN_BENCH_ENTRIES, or a million.
[[nodiscard]] std::size_t LargeEntryCount();

// Reads the file through one reused 1 MiB buffer and counts its line ends: the least any loader
// pays for getting the bytes and finding the lines. Nothing is kept.
std::size_t ReadAndFindLineEnds(const std::string& path);

// Paths as a large collection has them: a few thousand folders under a handful of roots, each
// holding many files whose names vary; 40 to 160 bytes, about one in twenty with UTF-8 letters.
// The same count and seed always give the same entries.
[[nodiscard]] EntryBuffer MakeRealisticEntries(std::size_t count, std::uint64_t seed = 42);

// The exact bytes of a database holding the entries: the entries scrambled, each line
// ending in CR LF.
[[nodiscard]] std::string DatabaseBytes(const EntryList& entries);

// Writes the bytes to the path in one piece; aborts the benchmark run on failure.
void WriteFileOrDie(const std::string& path, const std::string& bytes);

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The large database written into a temporary folder, with its entries kept for comparison; or,
// where $TESSARYN_BENCH_DATABASE names one that bench_generate wrote beforehand with the same
// count, that file, so that repeated runs of a large size do not each write 2.5 GB again.
struct LargeDatabase {
    TempFolder folder;
    std::string path;
    std::size_t fileSize = 0;

    explicit LargeDatabase(std::size_t entries = LargeEntryCount());
};

} // namespace tessaryn::bench
