// A large file is read on a thread of its own while its lines are split. What the reader hands
// over must be what reading in place gives: the same bytes unscrambled, in the same order, in
// the pieces the source gave, then the end, or the source's failure after exactly the bytes
// that came before it.
#include "core/ReadAhead.h"

#include "core/Crypt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaryn {
namespace {

struct AheadCase {
    const char* name;
    std::vector<std::size_t> reads;     // how much each read of the source gives, in turn
    std::optional<std::size_t> failsAt; // the read that fails, if one does

    friend void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }
};

// A byte for every position that differs from its neighbours', so a chunk out of place shows.
char ByteAt(std::size_t position) {
    return static_cast<char>((position * 7 + position / 251) & 0xFF);
}

struct Source {
    explicit Source(const AheadCase& row) : row_(row) {}

    Result<std::size_t> operator()(char* buffer, std::size_t room) {
        const std::size_t read = calls_++;
        if (row_.failsAt && read == *row_.failsAt) {
            return FileError::FromErrno("list.dtb", EIO);
        }
        const std::size_t give = read < row_.reads.size() ? std::min(room, row_.reads[read]) : 0;
        for (std::size_t i = 0; i < give; ++i) {
            buffer[i] = static_cast<char>(ByteAt(given_ + i) ^ kScrambleOffset);
        }
        given_ += give;
        return give;
    }

    const AheadCase& row_;
    std::size_t calls_ = 0;
    std::size_t given_ = 0;
};

class ReadAheadRows : public testing::TestWithParam<AheadCase> {};

TEST_P(ReadAheadRows, GivesWhatReadingInPlaceGives) {
    const AheadCase& row = GetParam();
    constexpr std::size_t kChunk = 4096;
    Result<std::unique_ptr<ReadAhead>> ahead = ReadAhead::Start(Source(row), kChunk, "list.dtb");
    ASSERT_TRUE(ahead);

    std::vector<std::size_t> pieces;
    std::string bytes;
    std::optional<FileError> failure;
    for (;;) {
        const Result<std::string_view> chunk = (*ahead)->Next();
        if (!chunk) {
            failure = chunk.Error();
            break;
        }
        if (chunk->empty()) {
            break;
        }
        pieces.push_back(chunk->size());
        bytes.append(*chunk);
    }

    // The source ends at its first read of nothing, and fails only if it gets that far.
    std::vector<std::size_t> expected;
    std::size_t read = 0;
    for (; read < row.reads.size() && row.reads[read] > 0 && read != row.failsAt; ++read) {
        expected.push_back(std::min(kChunk, row.reads[read]));
    }
    const bool fails = row.failsAt == read;
    EXPECT_EQ(pieces, expected);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], ByteAt(i)) << "byte " << i;
    }
    ASSERT_EQ(failure.has_value(), fails);
    if (failure) {
        EXPECT_EQ(failure->code, std::make_error_code(std::errc::io_error));
        EXPECT_EQ(failure->path, "list.dtb");
    }
    // Asked again after the end or the failure, it gives nothing more and does not wait.
    const Result<std::string_view> again = (*ahead)->Next();
    EXPECT_TRUE(!again || again->empty());
}

std::vector<std::size_t> ManyReads() {
    std::vector<std::size_t> reads;
    for (std::size_t i = 0; i < 2000; ++i) {
        reads.push_back(1 + (i * 7919) % 5000); // some fill the buffer, most do not
    }
    return reads;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ReadAheadRows,
    testing::Values(AheadCase{"Empty", {}, std::nullopt},
                    AheadCase{"OneShortRead", {10}, std::nullopt},
                    AheadCase{"ManyReadsOfEverySize", ManyReads(), std::nullopt},
                    AheadCase{"ReadsLargerThanTheBuffer", {9000, 4096, 100000}, std::nullopt},
                    AheadCase{"FailsAtOnce", {10, 20}, 0},
                    AheadCase{"FailsAfterManyReads", ManyReads(), 1500},
                    AheadCase{"EndsBeforeItWouldFail", {10, 0, 20}, 2}),
    [](const testing::TestParamInfo<AheadCase>& row) { return std::string(row.param.name); });

TEST(ReadAheadLeftEarly, StopsAndEnds) {
    // The caller leaves after one chunk of an endless source: the reader must stop, not read on.
    AheadCase endless{"Endless", std::vector<std::size_t>(1'000'000, 4096), std::nullopt};
    Result<std::unique_ptr<ReadAhead>> ahead = ReadAhead::Start(Source(endless), 4096, "x");
    ASSERT_TRUE(ahead);
    const Result<std::string_view> first = (*ahead)->Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 4096U);
    ahead->reset(); // joins the reader; a reader that never stopped would hang here
}

} // namespace
} // namespace tessaryn
