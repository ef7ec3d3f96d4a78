// A load beside the window fills chunks and hands each over whole. Whatever the file's lines
// are, next to a chunk's size, straddling it or far beyond it, and whether the chunks are
// reserved as they are needed or prepared ahead, the chunks together hold exactly the file's
// entries, and no chunk takes much more room than the file.
#include "core/ChunkFiller.h"
#include "core/Database.h"
#include "core/EntryBuffer.h"
#include "core/EntryChunks.h"
#include "core/PreparedChunks.h"

#include "support/ScrambledLines.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace tessaryn {
namespace {

constexpr std::size_t kChunk = ChunkedEntries::kChunkBytes;

struct FillCase {
    const char* name;
    std::vector<std::size_t> lengths; // the entries' lengths, in file order

    friend void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<std::string> EntriesOf(const std::vector<std::size_t>& lengths) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // A different byte for each entry, so one that ran into the next would show.
        entries.emplace_back(lengths[i], static_cast<char>('a' + i % 26));
    }
    return entries;
}

struct Filled {
    Result<std::size_t> loaded;
    std::vector<std::string> entries;
    std::vector<std::size_t> chunkCapacities;
};

Filled FillFrom(const std::string& path, std::size_t fileBytes, bool prepareChunks) {
    ChunkedEntries list;
    std::vector<std::size_t> capacities;
    const std::atomic<bool> abandon{false};
    std::optional<PreparedChunks> prepared;
    if (prepareChunks) {
        prepared.emplace(kChunk, fileBytes);
    }
    ChunkFiller filler(
        [&](EntryChunk&& chunk) {
            capacities.push_back(chunk.Capacity());
            list.AppendChunk(std::move(chunk));
        },
        abandon, prepared ? &*prepared : nullptr);
    Result<std::size_t> loaded = LoadDatabase(path, filler);
    filler.Flush();
    return Filled{std::move(loaded), list.ToVector(), capacities};
}

class ChunkFill : public testing::TestWithParam<std::tuple<FillCase, bool>> {};

TEST_P(ChunkFill, GivesWhatOneBufferGets) {
    const auto& [shape, prepareChunks] = GetParam();
    test::TempFolder folder;
    const std::string path = folder.Path("list.dtb");
    const std::vector<std::string> entries = EntriesOf(shape.lengths);
    const std::string file = test::ScrambledLines(entries);
    test::WriteBytes(path, file);

    const Filled filled = FillFrom(path, file.size(), prepareChunks);
    ASSERT_TRUE(filled.loaded);
    EXPECT_EQ(*filled.loaded, entries.size());
    ASSERT_EQ(filled.entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(filled.entries[i], entries[i]) << "entry " << i;
    }
    // No chunk took much more room than its share of the file: a line that outgrew its chunk
    // got one of its own, sized once, not one grown by doubling.
    for (const std::size_t capacity : filled.chunkCapacities) {
        EXPECT_LE(capacity, std::max(kChunk, file.size()) + kChunk / 8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ChunkFill,
    testing::Combine(
        testing::Values(
            FillCase{"SmallEntries", std::vector<std::size_t>(1000, 60)},
            FillCase{"OneLineJustUnderAChunk", {kChunk - 1}}, FillCase{"OneLineOfAChunk", {kChunk}},
            FillCase{"OneLineJustOverAChunk", {kChunk + 1}},
            FillCase{"OneLineOfManyChunks", {5 * kChunk + 12345}},
            FillCase{"EntriesThenALineThatStraddlesTheChunk", {kChunk / 2, kChunk}},
            FillCase{"ALongLineBetweenShortOnes", {10, 3 * kChunk, 10, 20}},
            FillCase{"TwoLongLines", {2 * kChunk, 3 * kChunk}},
            FillCase{"ShortLinesAcrossChunks", std::vector<std::size_t>(3 * 4096, 2000)}),
        testing::Bool()),
    [](const testing::TestParamInfo<ChunkFill::ParamType>& row) {
        return std::string(std::get<0>(row.param).name) +
               (std::get<1>(row.param) ? "_Prepared" : "_Reserved");
    });

TEST(ChunkFillAbandoned, StopsAtTheFirstEntry) {
    test::TempFolder folder;
    const std::string path = folder.Path("list.dtb");
    test::WriteBytes(path, test::ScrambledLines(EntriesOf({10, 2 * kChunk, 10})));
    const std::atomic<bool> abandon{true};
    std::size_t handed = 0;
    ChunkFiller filler([&](EntryChunk&&) { ++handed; }, abandon);
    EXPECT_THROW((void)LoadDatabase(path, filler), LoadAbandoned);
    EXPECT_EQ(handed, 0U);
}

} // namespace
} // namespace tessaryn
