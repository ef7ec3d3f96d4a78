#pragma once

#include "support/ScrambledLines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tessaryn::test {

// The size in which the line reader takes a file; the boundary cases are laid out around it.
inline constexpr std::size_t kReadChunk = std::size_t{1} << 20;

// A plain entry of the given length whose scrambled form holds no line-end byte, varied so that
// a misplaced or dropped byte shows.
inline std::string Filler(std::size_t length, unsigned seed = 0) {
    static constexpr char kBytes[] =
        "abcdefghijklmnopqrstuvwxyz0123456789/._-~ \xC3\xA9\xE2\x82\xAC";
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = kBytes[(i * 31 + seed) % (sizeof kBytes - 1)];
    }
    if (length > 0) {
        text.front() = 'A'; // never blank, even where the pattern would start with a space
    }
    return text;
}

// Compares line by line, and reports sizes rather than printing megabytes on a mismatch.
inline void ExpectSameLines(const std::vector<std::string>& actual,
                            const std::vector<std::string>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].size() < 200 && actual[i].size() < 200) {
            EXPECT_EQ(actual[i], expected[i]) << "line " << i;
        } else {
            EXPECT_TRUE(actual[i] == expected[i])
                << "line " << i << " differs: " << actual[i].size() << " bytes, expected "
                << expected[i].size();
        }
    }
}

} // namespace tessaryn::test
