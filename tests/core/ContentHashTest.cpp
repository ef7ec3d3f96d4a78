// The fingerprint in a rollback journal's header is read back by the next open, which may be of
// another build of the program: the same bytes must give the same value as the journals already
// on disk hold, however the bytes are fed in, or a complete journal would be taken for a broken
// one and a torn file loaded as whole.
#include "core/ContentHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tessaryn {
namespace {

// Bytes of every value, the same for the same length.
std::string MadeBytes(std::size_t size) {
    std::string bytes(size, '\0');
    unsigned state = 7;
    for (char& byte : bytes) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

struct Known {
    std::size_t size;
    std::uint64_t value; // as journals written so far hold it
};

class ContentHashRows : public testing::TestWithParam<Known> {};

TEST_P(ContentHashRows, GivesTheJournalsValueHoweverTheBytesAreSplit) {
    const Known& row = GetParam();
    const std::string bytes = MadeBytes(row.size);
    EXPECT_EQ(ContentHash::Of(bytes), row.value);
    for (const std::size_t piece : {1UL, 5UL, 31UL, 32UL, 33UL, 4096UL + 3}) {
        ContentHash fed;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            fed.Add(std::string_view(bytes).substr(at, piece));
        }
        EXPECT_EQ(fed.Value(), row.value) << "fed in pieces of " << piece;
        EXPECT_EQ(fed.Length(), row.size);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ContentHashRows,
    testing::Values(Known{0, 0x2d6a7ad580160205ULL}, Known{1, 0x330e402bb4fa0d2aULL},
                    Known{7, 0xfd9829cf1fb5efd3ULL}, Known{8, 0xe787988a653a40eaULL},
                    Known{31, 0x7b7bf514c76e22faULL}, Known{32, 0x31dbb7bf1e48e6e3ULL},
                    Known{33, 0x32341ab28734069cULL}, Known{64, 0x880ed2952a707f40ULL},
                    Known{1000, 0x7e00f80245fa1b5fULL},
                    Known{(1U << 20) + 5, 0x39eb07200c528252ULL}),
    [](const testing::TestParamInfo<Known>& row) {
        return "Bytes" + std::to_string(row.param.size);
    });

} // namespace
} // namespace tessaryn
