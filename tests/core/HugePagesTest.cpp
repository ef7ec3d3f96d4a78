// Blocks for the large runs of entries: those of a huge page or more start on a 2 MiB boundary
// in a mapping of exactly their own pages, which goes whole when they are freed; smaller ones
// come from the allocator. A chunk's room is such a block.
#include "core/HugePages.h"
#include "core/EntryChunks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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

TEST(HugePageBlock, AChunkRoomStartsOnABoundary) {
    EntryChunk chunk;
    chunk.Reserve(ChunkedEntries::kChunkBytes);
    chunk.Append("C:\\first\\entry.txt");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk.AllBytes().data()) % kHugePage, 0U);
    EXPECT_EQ(chunk.EntryAt(0), "C:\\first\\entry.txt");
}

} // namespace
} // namespace tessaryn
