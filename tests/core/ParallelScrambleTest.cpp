// A large save scrambles on several threads while the caller writes. The file must hold what
// the single-threaded writer gives, byte for byte and in the list's order, whatever the entries
// are (lines doubled where they hold a byte that scrambles to a carriage return, entries larger
// than a write); no write may exceed one piece, and none may follow a write that failed.
#include "core/ParallelScramble.h"
#include "core/EntryBuffer.h"
#include "core/ScramblingWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaryn {
namespace {

constexpr char kBecomesCarriageReturn = static_cast<char>('\r' ^ 0x80);

// Entries of varying length and content, the same for the same seed.
std::string MadeEntry(std::uint64_t& seed, std::size_t most, bool carriageReturns) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::size_t length = 1 + (seed >> 33) % most;
    std::string entry(length, 'a');
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto byte = static_cast<char>(' ' + (seed >> 40) % 200);
        entry[i] = carriageReturns && (seed >> 20) % 5 == 0 ? kBecomesCarriageReturn : byte;
    }
    return entry;
}

struct ListCase {
    const char* name;
    std::size_t entries;                // ordinary ones
    std::size_t most;                   // their longest
    bool carriageReturns;               // about one byte in five scrambles to a carriage return
    std::size_t hugeBytes;              // one entry this large in the middle, when not 0
    std::optional<std::size_t> failsAt; // the write that fails, if one does

    friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
};

EntryBuffer MadeList(const ListCase& row) {
    EntryBuffer list;
    std::uint64_t seed = 2026;
    for (std::size_t i = 0; i < row.entries; ++i) {
        if (row.hugeBytes > 0 && i == row.entries / 2) {
            std::string huge(row.hugeBytes, 'h');
            for (std::size_t at = 7; at < huge.size(); at += 7) {
                huge[at] = kBecomesCarriageReturn;
            }
            list.Append(huge);
        }
        list.Append(MadeEntry(seed, row.most, row.carriageReturns));
    }
    return list;
}

// What the single-threaded writer makes of the list.
std::string WrittenAlone(const EntryList& list) {
    std::string file;
    const ByteSink sink = [&](std::string_view bytes) -> Result<void> {
        file.append(bytes);
        return {};
    };
    ScramblingWriter writer(sink, "list.dtb");
    for (std::size_t i = 0; i < list.Count(); ++i) {
        EXPECT_TRUE(writer.WriteLine(list.EntryAt(i)));
    }
    EXPECT_TRUE(writer.Finish());
    return file;
}

class ParallelScrambleRows : public testing::TestWithParam<ListCase> {};

TEST_P(ParallelScrambleRows, WritesWhatOneThreadWritesInOrderAndStopsAtAFailure) {
    const ListCase& row = GetParam();
    const EntryBuffer list = MadeList(row);
    const std::string expected = WrittenAlone(list);
    for (const unsigned threads : {1U, 3U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::string file;
        std::size_t calls = 0;
        std::size_t largest = 0;
        const ByteSink sink = [&](std::string_view bytes) -> Result<void> {
            if (row.failsAt && calls++ == *row.failsAt) {
                return FileError::FromErrno("list.dtb", ENOSPC);
            }
            largest = std::max(largest, bytes.size());
            file.append(bytes);
            return {};
        };
        const Result<void> written = ParallelScramble::Write(sink, "list.dtb", list, threads);
        EXPECT_LE(largest, ParallelScramble::kWriteChunk);
        if (row.failsAt) {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.Error().code, std::make_error_code(std::errc::no_space_on_device));
            EXPECT_EQ(written.Error().path, "list.dtb");
            EXPECT_EQ(calls, *row.failsAt + 1) << "the sink was written to after it failed";
            // What did reach the file is the start of the file, in order.
            EXPECT_EQ(file, expected.substr(0, file.size()));
        } else {
            ASSERT_TRUE(written);
            ASSERT_EQ(file.size(), expected.size());
            EXPECT_TRUE(file == expected) << "the bytes differ from the single thread's";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ParallelScrambleRows,
    testing::Values(ListCase{"Empty", 0, 1, false, 0, std::nullopt},
                    ListCase{"OneEntry", 1, 100, false, 0, std::nullopt},
                    ListCase{"ManyShortEntries", 200000, 160, false, 0, std::nullopt},
                    ListCase{"CarriageReturnsDoubled", 60000, 300, true, 0, std::nullopt},
                    ListCase{"LongEntriesAcrossPieces", 1200, 30000, true, 0, std::nullopt},
                    ListCase{"AnEntryOfSeveralPieces", 40000, 160, false,
                             (std::size_t{5} << 20) + 3, std::nullopt},
                    ListCase{"FirstWriteFails", 200000, 160, false, 0, 0},
                    ListCase{"AWriteInTheMiddleFails", 200000, 160, true, 0, 9},
                    ListCase{"AWriteOfTheHugeEntryFails", 40000, 160, false, std::size_t{5} << 20,
                             3}),
    [](const testing::TestParamInfo<ListCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace tessaryn
