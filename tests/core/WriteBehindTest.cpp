// A large save writes one buffer while it fills the next. The sink must still see every buffer
// handed over, whole and in order, and nothing after one of its writes failed; the failure must
// reach the caller, at the next hand-over or at the end.
#include "core/WriteBehind.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaryn {
namespace {

struct BehindCase {
    const char* name;
    std::size_t buffers;                // how many the caller hands over
    std::optional<std::size_t> failsAt; // the write that fails, if one does

    friend void PrintTo(const BehindCase& c, std::ostream* os) { *os << c.name; }
};

std::string BufferNumber(std::size_t n) {
    // Of a different length each, so a buffer cut short or written twice shows.
    return std::string(1000 + n, static_cast<char>('a' + n % 26));
}

class WriteBehindRows : public testing::TestWithParam<BehindCase> {};

TEST_P(WriteBehindRows, WritesInOrderAndStopsAtTheFirstFailure) {
    const BehindCase& row = GetParam();
    std::vector<std::string> written;
    std::size_t calls = 0;
    const ByteSink sink = [&](std::string_view bytes) -> Result<void> {
        if (row.failsAt && calls++ == *row.failsAt) {
            return FileError::FromErrno("list.dtb", ENOSPC);
        }
        written.emplace_back(bytes);
        return {};
    };

    std::optional<FileError> failure;
    {
        WriteBehind behind(sink, "list.dtb");
        for (std::size_t n = 0; n < row.buffers && !failure; ++n) {
            std::string buffer = BufferNumber(n);
            if (Result<void> handed = behind.Hand(buffer); !handed) {
                failure = handed.Error();
            } else {
                EXPECT_TRUE(buffer.empty()) << "buffer " << n << " came back full";
            }
        }
        if (!failure) {
            if (Result<void> finished = behind.Finish(); !finished) {
                failure = finished.Error();
            }
        }
    }

    const std::size_t good = std::min(row.buffers, row.failsAt.value_or(row.buffers));
    ASSERT_EQ(written.size(), good);
    for (std::size_t n = 0; n < good; ++n) {
        EXPECT_EQ(written[n], BufferNumber(n)) << "buffer " << n;
    }
    const bool fails = row.failsAt && *row.failsAt < row.buffers;
    ASSERT_EQ(failure.has_value(), fails);
    if (failure) {
        EXPECT_EQ(failure->code, std::make_error_code(std::errc::no_space_on_device));
        EXPECT_EQ(failure->path, "list.dtb");
        EXPECT_EQ(calls, *row.failsAt + 1) << "the sink was written to after it failed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, WriteBehindRows,
    testing::Values(BehindCase{"Nothing", 0, std::nullopt}, BehindCase{"One", 1, std::nullopt},
                    BehindCase{"Many", 500, std::nullopt}, BehindCase{"FirstFails", 500, 0},
                    BehindCase{"LastFails", 500, 499}, BehindCase{"OneInTheMiddleFails", 500, 250}),
    [](const testing::TestParamInfo<BehindCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace tessaryn
