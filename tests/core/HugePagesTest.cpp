// Blocks for the large runs of entries: those of a huge page or more start on a 2 MiB boundary
// in a mapping of exactly their own pages, which goes whole when they are freed; smaller ones
// come from the allocator. A chunk's room is such a block.
#include "core/HugePages.h"
#include "core/ChunkFiller.h"
#include "core/EntryChunks.h"
#include "core/PreparedChunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tessaryn {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The mapping of this process that holds `address`, as [first, end); {0, 0} where none does.
std::pair<std::uintptr_t, std::uintptr_t> MappingAt(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::uintptr_t first = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        fields >> std::hex >> first >> dash >> end;
        if (first <= address && address < end) {
            return {first, end};
        }
    }
    return {0, 0};
}

// Whether the mapping that starts at `address` was asked for huge pages ("hg" among its flags).
bool AdvisedHuge(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t first = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> first >> dash >> end && dash == '-') {
            inside = first == address;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return (line + " ").find(" hg ") != std::string::npos;
        }
    }
    ADD_FAILURE() << "no mapping starts at " << std::hex << address;
    return false;
}

class HugePageBlock : public testing::TestWithParam<std::size_t> {};

TEST_P(HugePageBlock, LargeOnesLieOnABoundaryInAMappingOfTheirOwnThatGoesWhenFreed) {
    const std::size_t bytes = GetParam();
    auto* block = static_cast<char*>(AllocateHugePageBlock(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5a, bytes);
    EXPECT_EQ(block[0], 0x5a);
    EXPECT_EQ(block[bytes - 1], 0x5a);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    if (bytes >= kHugePage) {
        EXPECT_EQ(address % kHugePage, 0U);
        const std::size_t pages = (bytes + kPage - 1) / kPage * kPage;
        const auto [first, end] = MappingAt(address);
        EXPECT_EQ(first, address) << "the mapping starts before the block";
        EXPECT_EQ(end, address + pages) << "the mapping runs on past the block's last page";
        // What was mapped beyond, to find a boundary in, is given back at once.
        EXPECT_EQ(MappingAt(address + pages).second, 0U) << "the room past the block stays mapped";
        FreeHugePageBlock(block, bytes);
        EXPECT_EQ(MappingAt(address).second, 0U) << "the block stays mapped once freed";
        EXPECT_EQ(MappingAt(address + pages - 1).second, 0U) << "its last page stays mapped";
    } else {
        FreeHugePageBlock(block, bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugePageBlock,
                         testing::Values(std::size_t{1}, kPage, kHugePage - 1, kHugePage,
                                         kHugePage + 1, 2 * kHugePage, 2 * kHugePage + 1,
                                         3 * kHugePage + kPage + 1));

// Only the rooms a load fills whole ask for huge pages; a block the window's thread makes in an
// edit does not, and the wish ends with the scope that made it, also when scopes nest.
TEST(HugePageBlock, OnlyBlocksMadeWhileWantedAreAdvised) {
    const auto madeAdvised = [] {
        auto* block = static_cast<char*>(AllocateHugePageBlock(kHugePage));
        const bool advised = AdvisedHuge(reinterpret_cast<std::uintptr_t>(block));
        FreeHugePageBlock(block, kHugePage);
        return advised;
    };
    EXPECT_FALSE(madeAdvised()) << "a block made without the wish";
    {
        const HugePagesWanted wanted;
        EXPECT_TRUE(madeAdvised()) << "a block made while wanted";
        {
            const HugePagesWanted inner;
            EXPECT_TRUE(madeAdvised()) << "a block made in a nested scope";
        }
        EXPECT_TRUE(madeAdvised()) << "a block made after a nested scope ended";
    }
    EXPECT_FALSE(madeAdvised()) << "a block made after the scope ended";
}

// The chunks a load fills, whether it reserved their room itself or took them prepared.
class LoadChunkRoom : public testing::TestWithParam<bool> {};

TEST_P(LoadChunkRoom, IsAdvised) {
    const std::unique_ptr<PreparedChunks> prepared =
        GetParam() ? std::make_unique<PreparedChunks>(ChunkedEntries::kChunkBytes,
                                                      3 * ChunkedEntries::kChunkBytes)
                   : nullptr;
    std::vector<EntryChunk> handed;
    const std::atomic<bool> abandon{false};
    ChunkFiller filler([&](EntryChunk&& chunk) { handed.push_back(std::move(chunk)); }, abandon,
                       prepared.get());
    const std::string entry(1000, 'e');
    for (std::size_t bytes = 0; bytes < 2 * ChunkedEntries::kChunkBytes; bytes += entry.size()) {
        filler.Append(entry);
    }
    filler.Flush();
    ASSERT_GE(handed.size(), 2U);
    handed.pop_back(); // the last, handed over part full, gives back the room it did not take
    for (const EntryChunk& chunk : handed) {
        const auto room = reinterpret_cast<std::uintptr_t>(chunk.AllBytes().data());
        EXPECT_EQ(room % kHugePage, 0U);
        EXPECT_TRUE(AdvisedHuge(room));
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, LoadChunkRoom, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& name) {
                             return name.param ? "Prepared" : "ReservedByTheLoad";
                         });

TEST(HugePageBlock, AChunkRoomStartsOnABoundary) {
    EntryChunk chunk;
    chunk.Reserve(ChunkedEntries::kChunkBytes);
    chunk.Append("C:\\first\\entry.txt");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk.AllBytes().data()) % kHugePage, 0U);
    EXPECT_EQ(chunk.EntryAt(0), "C:\\first\\entry.txt");
}

} // namespace
} // namespace tessaryn
