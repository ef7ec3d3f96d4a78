// A load by regions must give exactly what LoadDatabase gives for the same bytes, wherever the
// regions and the reads cut the file: inside a line, inside a run of carriage returns, between
// a line end's CR and LF, inside a line longer than many regions. A read that fails keeps the
// entries before it, as LoadDatabase does, and an abandoned load ends its threads and throws.
// The region and read sizes are set small here so that small inputs cross every boundary.
#include "core/RegionLoad.h"
#include "core/ChunkFiller.h"
#include "core/Database.h"
#include "core/EntryChunks.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace tessaryn {
namespace {

constexpr std::uint64_t kNever = UINT64_MAX;

// Stored bytes: 'a' is 0xE1, 'b' 0xE2, a space 0xA0; CR and LF are stored as they are.
constexpr char kA = '\xE1';
constexpr char kB = '\xE2';
constexpr char kSpace = '\xA0';

FileError ReadFailure() {
    return FileError::FromErrno("list.dtb", EIO);
}

// The reference: LoadDatabase reading the bytes in order, `piece` at a time, failing at `fail`.
struct Reference {
    std::vector<std::string> entries;
    bool failed = false;
};

Reference LoadInOrder(const std::string& bytes, std::size_t piece, std::uint64_t fail) {
    std::uint64_t position = 0;
    const ByteSource source = [&](char* buffer, std::size_t size) -> Result<std::size_t> {
        if (position >= fail) {
            return ReadFailure();
        }
        const std::uint64_t left =
            std::min<std::uint64_t>(bytes.size() - position, fail - position);
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({size, piece, left}));
        std::copy_n(bytes.data() + position, n, buffer);
        position += n;
        return n;
    };
    ChunkedEntries list;
    const Result<std::size_t> loaded = LoadDatabase(source, 4096, "list.dtb", list);
    return {list.ToVector(), !loaded};
}

// The same bytes by positional reads of at most `piece` bytes; from `fail` on every read fails,
// and one that would cross it gives the bytes before it.
PositionalSource FromMemory(const std::string& bytes, std::size_t piece, std::uint64_t fail) {
    return [&bytes, piece, fail](char* buffer, std::size_t size,
                                 std::uint64_t offset) -> Result<std::size_t> {
        if (offset >= fail) {
            return ReadFailure();
        }
        if (offset >= bytes.size()) {
            return std::size_t{0};
        }
        const std::uint64_t left = std::min<std::uint64_t>(bytes.size() - offset, fail - offset);
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({size, piece, left}));
        std::copy_n(bytes.data() + offset, n, buffer);
        return n;
    };
}

struct Loaded {
    std::vector<std::string> entries;
    bool failed = false;
    std::size_t count = 0;
    bool inOrder = true; // no two hand-overs at once
};

Loaded LoadByRegions(const std::string& bytes, const RegionLayout& layout, std::uint64_t fail,
                     std::size_t piece) {
    Loaded loaded;
    std::atomic<int> handing{0};
    const auto hand = [&](EntryChunk&& chunk) {
        if (handing.fetch_add(1) != 0) {
            loaded.inOrder = false;
        }
        for (std::size_t i = 0; i < chunk.Count(); ++i) {
            loaded.entries.emplace_back(chunk.EntryAt(i));
        }
        handing.fetch_sub(1);
    };
    const std::atomic<bool> abandon{false};
    const Result<std::size_t> result = LoadRegions(FromMemory(bytes, piece, fail), bytes.size(),
                                                   "list.dtb", layout, hand, abandon);
    loaded.failed = !result;
    loaded.count = result ? *result : 0;
    return loaded;
}

RegionLayout Layout(std::size_t region, std::size_t piece, unsigned threads) {
    RegionLayout layout;
    layout.regionBytes = region;
    layout.pieceBytes = piece;
    layout.threads = threads;
    layout.chunkBytes = 16; // several chunks to a region, and lines that outgrow one
    return layout;
}

struct RegionCase {
    const char* name;
    std::string bytes; // as stored

    friend void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }
};

std::string Repeat(const std::string& part, std::size_t times) {
    std::string whole;
    for (std::size_t i = 0; i < times; ++i) {
        whole += part;
    }
    return whole;
}

// Bytes drawn from the few that matter to the line rule, the same for the same seed.
std::string Drawn(unsigned seed, std::size_t size) {
    static constexpr char kBytes[] = {'\r', '\r', '\r', '\n', kA, kB, kSpace};
    std::mt19937 engine(seed);
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        bytes += kBytes[engine() % sizeof(kBytes)];
    }
    return bytes;
}

std::vector<RegionCase> Cases() {
    const std::string a(1, kA);
    const std::string b(1, kB);
    std::vector<RegionCase> cases = {
        {"ShortLines", Repeat(a + b + "\r\n" + b + "\r\n", 6)},
        {"NoLastLineEnd", a + "\r\n" + b + b + "\r\n" + a + a + a},
        {"EndsInCarriageReturn", a + "\r\n" + b + "\r"},
        {"DoubledCarriageReturns", a + "\r\r" + b + "\r\n" + "\r\r\r\r" + a + "\r\n" + b + "\r\r"},
        {"OddRuns", a + "\r\r\r" + b + "\r\r\r\r\r\n" + a + "\r\r\r\n" + b},
        {"LoneCarriageReturns", a + "\r" + b + "\r" + a + a + "\r\n\n" + b + "\r" + "\n\n"},
        {"LineFeedsInText", a + "\n" + b + "\n\n" + a + "\r\n" + "\n" + b + "\r\n"},
        {"EmptyAndBlankLines", "\r\n\r\n" + std::string(5, kSpace) + "\r\n" + a + "\r\n\r\n" +
                                   std::string(3, kSpace) + a + std::string(2, kSpace) + "\r\n"},
        {"LineAsLargeAsTheFile", Repeat(a + b + "\r\r", 30)},
        {"BlankLineAsLargeAsTheFile", std::string(90, kSpace)},
        {"OnlyCarriageReturns", std::string(41, '\r')},
        {"LongLineBetweenShortOnes",
         a + "\r\n" + Repeat(b + a + "\n", 25) + "\r\n" + b + "\r\n" + a + "\r"},
    };
    for (unsigned seed = 1; seed <= 12; ++seed) {
        cases.push_back({"Drawn", Drawn(seed, 40 + 7 * seed)});
    }
    return cases;
}

class RegionLoadRows : public testing::TestWithParam<RegionCase> {};

// Region sizes up to the whole file, reads of one byte, of a few and of many, one thread and
// several; with no failure and with a failure at every offset.
TEST_P(RegionLoadRows, GivesWhatLoadDatabaseGives) {
    const std::string& bytes = GetParam().bytes;
    const std::vector<std::uint64_t> failures = [&] {
        std::vector<std::uint64_t> at{kNever};
        for (std::uint64_t offset = 0; offset <= bytes.size(); ++offset) {
            at.push_back(offset);
        }
        return at;
    }();
    for (const std::uint64_t fail : failures) {
        const Reference expected = LoadInOrder(bytes, 3, fail);
        ASSERT_EQ(expected.failed, fail < bytes.size() || (fail == bytes.size() && fail != kNever))
            << "the reference must fail where it is told to";
        // Without a failure every region size; with one, a spread of them.
        std::vector<std::size_t> regions;
        for (std::size_t region = 1; region <= bytes.size() + 1; ++region) {
            if (fail == kNever || region <= 3 || region % 7 == 0 || region == bytes.size()) {
                regions.push_back(region);
            }
        }
        for (const std::size_t region : regions) {
            for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
                for (const unsigned threads : {1u, 3u}) {
                    const Loaded got =
                        LoadByRegions(bytes, Layout(region, piece, threads), fail, piece);
                    const std::string where = "region " + std::to_string(region) + ", piece " +
                                              std::to_string(piece) + ", threads " +
                                              std::to_string(threads) + ", failing at " +
                                              (fail == kNever ? "none" : std::to_string(fail));
                    ASSERT_EQ(got.entries, expected.entries) << where;
                    ASSERT_EQ(got.failed, expected.failed) << where;
                    ASSERT_TRUE(got.inOrder) << where;
                    if (!got.failed) {
                        ASSERT_EQ(got.count, expected.entries.size()) << where;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RegionLoadRows, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<RegionCase>& row) {
                             return std::string(row.param.name) + std::to_string(row.index);
                         });

// A file that grew after its size was taken is read to its end, as a plain load reads it.
TEST(RegionLoadGrowth, ReadsPastTheSizeItWasGiven) {
    const std::string a(1, kA);
    const std::string bytes = Repeat(a + "\r\n", 20) + a + a;
    const std::atomic<bool> abandon{false};
    std::vector<std::string> entries;
    const Result<std::size_t> loaded = LoadRegions(
        FromMemory(bytes, 5, kNever), 13, "list.dtb", Layout(4, 5, 3),
        [&](EntryChunk&& chunk) {
            for (std::size_t i = 0; i < chunk.Count(); ++i) {
                entries.emplace_back(chunk.EntryAt(i));
            }
        },
        abandon);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(entries, LoadInOrder(bytes, 7, kNever).entries);
}

// Abandoned halfway, the load throws once its threads have ended, having handed over no more
// than a beginning of the file's entries.
TEST(RegionLoadAbandon, StopsEveryThread) {
    const std::string line = std::string(30, kA) + "\r\n";
    const std::string bytes = Repeat(line, 2000);
    std::atomic<bool> abandon{false};
    std::size_t handed = 0;
    const auto hand = [&](EntryChunk&& chunk) {
        handed += chunk.Count();
        abandon = true;
    };
    // Chunks come out of a region only at its end, so the abandon comes after the first region.
    EXPECT_THROW(
        static_cast<void>(LoadRegions(FromMemory(bytes, 64, kNever), bytes.size(), "list.dtb",
                                      Layout(line.size() * 10, 64, 4), hand, abandon)),
        LoadAbandoned);
    EXPECT_GT(handed, 0U);
    EXPECT_LT(handed, 2000U);
}

// Through the file itself, with the layout this machine gives: several regions of a few
// megabytes, the lines crossing their ends anywhere.
TEST(RegionLoadFile, GivesWhatLoadDatabaseGives) {
    test::TempFolder folder;
    const std::string path = folder.Path("list.dtb");
    std::string bytes;
    std::mt19937 engine(7);
    while (bytes.size() < (std::size_t{9} << 20) + 12345) {
        bytes.append(1 + engine() % 150, static_cast<char>(0xC1 + engine() % 26));
        bytes += (engine() % 40 == 0) ? "\r\r" : "";
        bytes += (engine() % 50 == 0) ? "\r" : "\r\n";
    }
    std::ofstream(path, std::ios::binary) << bytes;
    ChunkedEntries expected;
    ASSERT_TRUE(LoadDatabase(path, expected));
    std::vector<std::string> got;
    const std::atomic<bool> abandon{false};
    const Result<std::size_t> loaded = LoadDatabaseInRegions(
        path,
        [&](EntryChunk&& chunk) {
            for (std::size_t i = 0; i < chunk.Count(); ++i) {
                got.emplace_back(chunk.EntryAt(i));
            }
        },
        abandon);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, expected.Count());
    EXPECT_EQ(got, expected.ToVector());
    EXPECT_GT(bytes.size(), 2 * RegionLayoutFor(bytes.size()).regionBytes);
}

} // namespace
} // namespace tessaryn
