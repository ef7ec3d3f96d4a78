#include "core/EntryChunks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tessaryn {
namespace {

std::string Entry(std::size_t i) {
    // Empty entries and entries next to each other are where an offset slip would show.
    return i % 7 == 3 ? std::string() : "/e/" + std::to_string(i);
}

EntryChunk ChunkOf(std::size_t first, std::size_t count, std::vector<std::string>& expected) {
    EntryChunk chunk;
    chunk.Reserve(count * 8);
    for (std::size_t i = first; i < first + count; ++i) {
        chunk.Append(Entry(i));
        expected.push_back(Entry(i));
    }
    return chunk;
}

// How the list is built: loaded chunks of these sizes, each followed by this many single
// entries. Sizes around a page of entries (4096) are where the index could point at the
// wrong chunk.
struct Build {
    const char* name;
    std::vector<std::size_t> chunks;
    std::size_t singlesAfterEach;
};

class ChunkedEntriesBuild : public testing::TestWithParam<Build> {};

TEST_P(ChunkedEntriesBuild, EveryEntryComesBackInOrder) {
    const Build& build = GetParam();
    ChunkedEntries list;
    std::vector<std::string> expected;
    list.Append("DATABASE");
    expected.emplace_back("DATABASE");
    for (const std::size_t size : build.chunks) {
        list.AppendChunk(ChunkOf(expected.size(), size, expected));
        for (std::size_t i = 0; i < build.singlesAfterEach; ++i) {
            list.Append(Entry(expected.size()));
            expected.push_back(Entry(expected.size()));
        }
    }
    ASSERT_EQ(list.Count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(list.EntryAt(i), expected[i]) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ChunkedEntriesBuild,
    testing::Values(Build{"OneChunk", {10}, 0}, Build{"EmptyChunksJoinNothing", {0, 5, 0, 0, 3}, 0},
                    Build{"AroundAPage", {4095, 1, 4096, 4097, 2, 8191}, 0},
                    Build{"SinglesBetweenChunks", {4095, 4097, 1, 9000}, 3},
                    Build{"ManySmallChunks", std::vector<std::size_t>(3000, 5), 1},
                    Build{"LargeChunks", {70000, 120000, 5000}, 4100}),
    [](const testing::TestParamInfo<Build>& param) { return std::string(param.param.name); });

// Single entries fill a chunk up to its size and then start the next one; an entry larger
// than a chunk gets one of its own. Every byte stays where it was.
TEST(ChunkedEntries, SingleEntriesAcrossChunkSizes) {
    ChunkedEntries list;
    std::vector<std::string> expected;
    const std::string big(ChunkedEntries::kChunkBytes + 17, 'b');
    for (std::size_t i = 0; i < 200'000; ++i) {
        std::string entry = (i == 123'456) ? big : std::string(40, static_cast<char>('a' + i % 26));
        list.Append(entry);
        expected.push_back(std::move(entry));
    }
    EXPECT_EQ(list.ToVector(), expected);
}

TEST(ChunkedEntries, AppendsAViewOfItsOwnEntry) {
    ChunkedEntries list{"/first/entry"};
    for (int i = 0; i < 20; ++i) {
        list.Append(list.EntryAt(list.Count() - 1));
    }
    EXPECT_EQ(list.ToVector(), std::vector<std::string>(21, "/first/entry"));
}

// Removals where the chunk and page bookkeeping shifts: a chunk's first or last entry, a chunk
// of one entry that goes away whole, entries on either side of a page of 4096.
struct Removal {
    const char* name;
    std::vector<std::size_t> rows; // removed one after the other, each from the list as it is then
};

class ChunkedEntriesRemoval : public testing::TestWithParam<Removal> {};

TEST_P(ChunkedEntriesRemoval, LaterEntriesMoveUpByOne) {
    ChunkedEntries list;
    std::vector<std::string> expected;
    list.Append("DATABASE");
    expected.emplace_back("DATABASE");
    for (const std::size_t size : std::initializer_list<std::size_t>{3, 4095, 1, 5000, 1}) {
        list.AppendChunk(ChunkOf(expected.size(), size, expected));
    }
    list.Append("/single");
    expected.emplace_back("/single");
    for (const std::size_t row : GetParam().rows) {
        list.RemoveAt(row);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(row));
        ASSERT_EQ(list.Count(), expected.size());
        ASSERT_EQ(list.ToVector(), expected) << "after removing row " << row;
    }
    // The list still grows where it ends.
    list.Append("/after");
    expected.emplace_back("/after");
    EXPECT_EQ(list.ToVector(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Removals, ChunkedEntriesRemoval,
    testing::Values(Removal{"First", {0, 0, 0}}, Removal{"ChunkOfOneGoesWhole", {4099}},
                    Removal{"ChunkOfOneThenItsNeighbours", {4099, 4099, 4098}},
                    Removal{"LastOfAChunk", {3, 4098}}, Removal{"AroundAPage", {4095, 4096, 4097}},
                    Removal{"LastEntries", {9101, 9100, 9099}},
                    Removal{"EveryEntryOfTheFirstChunks", {1, 1, 1, 1, 1}}),
    [](const testing::TestParamInfo<Removal>& param) { return std::string(param.param.name); });

// Undoing a removal puts the entry back where it was: the removals of each case, inserted back
// in reverse order, give the first list again, with each step checked against a vector.
TEST_P(ChunkedEntriesRemoval, InsertingBackInReverseRestoresTheList) {
    ChunkedEntries list;
    std::vector<std::string> expected;
    list.Append("DATABASE");
    expected.emplace_back("DATABASE");
    for (const std::size_t size : std::initializer_list<std::size_t>{3, 4095, 1, 5000, 1}) {
        list.AppendChunk(ChunkOf(expected.size(), size, expected));
    }
    list.Append("/single");
    expected.emplace_back("/single");
    const std::vector<std::string> original = expected;
    std::vector<std::pair<std::size_t, std::string>> removed;
    for (const std::size_t row : GetParam().rows) {
        removed.emplace_back(row, std::string(list.EntryAt(row)));
        list.RemoveAt(row);
    }
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        list.InsertAt(it->first, it->second);
    }
    ASSERT_EQ(list.Count(), original.size());
    ASSERT_EQ(list.ToVector(), original);
    // Inserted at either end, and before an entry of its own list.
    list.InsertAt(0, "/front");
    list.InsertAt(list.Count(), "/back");
    list.InsertAt(4099, list.EntryAt(4099));
    expected = original;
    expected.insert(expected.begin(), "/front");
    expected.push_back("/back");
    expected.insert(expected.begin() + 4099, expected[4099]);
    EXPECT_EQ(list.ToVector(), expected);
}

TEST(ChunkedEntries, InsertingIntoAnEmptyListAppends) {
    ChunkedEntries list;
    list.InsertAt(0, "/only");
    list.InsertAt(0, "/first");
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"/first", "/only"}));
}

// One removal of many entries, as when most of a list goes at once: ranges inside a chunk,
// across the ends of chunks (cut, whole, cut), over a page of 4096, and the whole list.
struct RangeRemoval {
    const char* name;
    std::size_t first;
    std::size_t count;
};

class ChunkedEntriesRangeRemoval : public testing::TestWithParam<RangeRemoval> {};

TEST_P(ChunkedEntriesRangeRemoval, TheRestMovesUpInOrder) {
    ChunkedEntries list;
    std::vector<std::string> expected;
    list.Append("DATABASE");
    expected.emplace_back("DATABASE");
    // Rows: 0 the placeholder, 1-3, 4-4098, 4099, 4100-9099, 9100, then 9101 "/single".
    for (const std::size_t size : std::initializer_list<std::size_t>{3, 4095, 1, 5000, 1}) {
        list.AppendChunk(ChunkOf(expected.size(), size, expected));
    }
    list.Append("/single");
    expected.emplace_back("/single");
    const RangeRemoval& removal = GetParam();
    list.RemoveRange(removal.first, removal.count);
    const auto from = expected.begin() + static_cast<std::ptrdiff_t>(removal.first);
    expected.erase(from, from + static_cast<std::ptrdiff_t>(removal.count));
    ASSERT_EQ(list.Count(), expected.size());
    ASSERT_EQ(list.ToVector(), expected);
    list.Append("/after");
    list.AppendChunk(ChunkOf(20000, 4097, expected));
    expected.insert(expected.end() - 4097, "/after");
    EXPECT_EQ(list.ToVector(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Removals, ChunkedEntriesRangeRemoval,
    testing::Values(RangeRemoval{"InsideAChunk", 10, 100}, RangeRemoval{"NothingAtAll", 5, 0},
                    RangeRemoval{"AChunkWhole", 4, 4095}, RangeRemoval{"CutWholeCut", 2, 4100},
                    RangeRemoval{"OverAPage", 4000, 200},
                    RangeRemoval{"AllButTheFirstTenth", 911, 8191},
                    RangeRemoval{"TheFirstEntries", 0, 5000}, RangeRemoval{"Everything", 0, 9102}),
    [](const testing::TestParamInfo<RangeRemoval>& param) {
        return std::string(param.param.name);
    });

TEST(ChunkedEntries, ClearLeavesAnEmptyListThatWorksAgain) {
    ChunkedEntries list{"/one", "", "/three"};
    std::vector<std::string> expected;
    list.AppendChunk(ChunkOf(0, 5000, expected));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    expected.clear();
    list.Append("/again");
    list.AppendChunk(ChunkOf(1, 4100, expected));
    expected.insert(expected.begin(), "/again");
    EXPECT_EQ(list.ToVector(), expected);
}

// A range taken out and put back, where ranges start and end: inside a chunk, on a chunk's
// edge, across several chunks, the whole list. What is taken is the range in order, what stays
// is the rest in order, and putting it back gives the list it was; then the list takes single
// edits as before.
struct Cut {
    const char* name;
    std::size_t first;
    std::size_t count;
    std::size_t putBackAt; // into the list without the range
};

class ChunkedEntriesCut : public testing::TestWithParam<Cut> {};

TEST_P(ChunkedEntriesCut, ExtractAndSpliceKeepEveryEntryInOrder) {
    const Cut& cut = GetParam();
    ChunkedEntries list;
    std::vector<std::string> expected;
    for (const std::size_t size : {5000u, 3u, 4096u, 9000u}) {
        list.AppendChunk(ChunkOf(expected.size(), size, expected));
        list.Append(Entry(expected.size()));
        expected.push_back(Entry(expected.size()));
    }
    ChunkedEntries taken = list.Extract(cut.first, cut.count);
    const auto from = expected.begin() + static_cast<std::ptrdiff_t>(cut.first);
    const std::vector<std::string> range(from, from + static_cast<std::ptrdiff_t>(cut.count));
    std::vector<std::string> rest = expected;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(cut.first),
               rest.begin() + static_cast<std::ptrdiff_t>(cut.first + cut.count));
    ASSERT_EQ(taken.ToVector(), range);
    ASSERT_EQ(list.ToVector(), rest);

    list.Splice(cut.putBackAt, std::move(taken));
    EXPECT_EQ(taken.Count(), 0u);
    std::vector<std::string> placed = rest;
    placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(cut.putBackAt), range.begin(),
                  range.end());
    ASSERT_EQ(list.ToVector(), placed);

    list.RemoveAt(placed.size() / 2);
    placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(placed.size() / 2));
    list.InsertAt(1, "/one");
    placed.insert(placed.begin() + 1, "/one");
    list.Append("/last");
    placed.emplace_back("/last");
    EXPECT_EQ(list.ToVector(), placed);
}

INSTANTIATE_TEST_SUITE_P(Cuts, ChunkedEntriesCut,
                         testing::Values(Cut{"InsideAChunkBackWhereItWas", 10, 20, 10},
                                         Cut{"OneEntryToTheFront", 7000, 1, 0},
                                         Cut{"ChunkEdgesToTheEnd", 5001, 4, 18099},
                                         Cut{"AcrossChunks", 4990, 9000, 3},
                                         Cut{"EverythingAndBack", 0, 18103, 0},
                                         Cut{"TheLastEntryToTheMiddle", 18102, 1, 9000}),
                         [](const testing::TestParamInfo<Cut>& param) {
                             return std::string(param.param.name);
                         });

// Entries spliced into a list, as a drop puts files in: where they land inside a chunk and
// their last chunk was given room beforehand, the rest of that chunk moves into the room and no
// chunk is added for it; without the room, the chunk is cut in two as before. Either way the
// list holds every entry in order, the spliced entries come out again as they went in (an
// undo), and the list takes single edits as before.
struct Placing {
    const char* name;
    std::size_t at;
    bool roomMade;
    std::size_t chunksAfter;
};

class ChunkedEntriesPlacing : public testing::TestWithParam<Placing> {};

TEST_P(ChunkedEntriesPlacing, SplicedEntriesLandInOrderAndComeOutAgain) {
    const Placing& placing = GetParam();
    ChunkedEntries list;
    std::vector<std::string> expected;
    for (const std::size_t size : {5000u, 4096u, 9000u}) {
        list.AppendChunk(ChunkOf(expected.size(), size, expected));
    }
    ChunkedEntries dropped;
    std::vector<std::string> droppedEntries;
    for (std::size_t i = 0; i < 300; ++i) {
        droppedEntries.push_back("/dropped/" + std::to_string(i));
        dropped.Append(droppedEntries.back());
    }
    if (placing.roomMade) {
        dropped.PrepareRoomAtEnd(ChunkedEntries::kChunkBytes);
        ASSERT_EQ(dropped.ToVector(), droppedEntries);
    }

    list.Splice(placing.at, std::move(dropped));
    EXPECT_EQ(dropped.Count(), 0u);
    std::vector<std::string> placed = expected;
    placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(placing.at), droppedEntries.begin(),
                  droppedEntries.end());
    ASSERT_EQ(list.ToVector(), placed);
    EXPECT_EQ(list.ChunkCount(), placing.chunksAfter);

    ChunkedEntries taken = list.Extract(placing.at, droppedEntries.size());
    EXPECT_EQ(taken.ToVector(), droppedEntries);
    ASSERT_EQ(list.ToVector(), expected);

    list.Splice(placing.at, std::move(taken));
    list.RemoveAt(placing.at + 1);
    placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(placing.at) + 1);
    // Where the spliced entries end, now that one of them is gone: the seam they came in by.
    const std::size_t seam = placing.at + droppedEntries.size() - 1;
    list.InsertAt(seam, "/one");
    placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(seam), "/one");
    list.Append("/last");
    placed.emplace_back("/last");
    EXPECT_EQ(list.ToVector(), placed);
}

INSTANTIATE_TEST_SUITE_P(Placings, ChunkedEntriesPlacing,
                         testing::Values(Placing{"InsideAChunkWithRoom", 2000, true, 4},
                                         Placing{"InsideAChunkWithoutRoom", 2000, false, 5},
                                         Placing{"OneBeforeTheEndOfAChunkWithRoom", 9095, true, 4},
                                         Placing{"AtAChunksFirstEntryWithRoom", 5000, true, 4},
                                         Placing{"AtTheFrontWithRoom", 0, true, 4},
                                         Placing{"AtTheEndWithRoom", 18096, true, 4}),
                         [](const testing::TestParamInfo<Placing>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace tessaryn
