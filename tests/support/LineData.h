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

struct PlacedByte {
    std::string name; // the place and the byte, for the failure message
    std::string entry;
};

// Every byte value at every place in an entry where a line format could lose or split it:
// first, in the middle, last, twice in a row, alone, and beside a line feed in the entry or in
// its scrambled form. "alone 0x20" is the one blank entry among them.
inline std::vector<PlacedByte> EveryByteInEveryPlace() {
    struct Place {
        const char* name;
        std::string (*make)(const std::string& byte);
    };
    static const Place kPlaces[] = {
        {"first", [](const std::string& b) { return b + "/x"; }},
        {"middle", [](const std::string& b) { return "/x" + b + "y"; }},
        {"last", [](const std::string& b) { return "/x" + b; }},
        {"doubled", [](const std::string& b) { return "/x" + b + b + "y"; }},
        {"alone", [](const std::string& b) { return b; }},
        {"before a line feed", [](const std::string& b) { return "/x" + b + "\ny"; }},
        {"after a line feed", [](const std::string& b) { return "/x\n" + b; }},
        {"before a scrambled line feed", [](const std::string& b) { return "/x" + b + "\x8Ay"; }},
        {"after a scrambled line feed", [](const std::string& b) { return "/x\x8A" + b; }},
    };
    std::vector<PlacedByte> placed;
    for (const Place& place : kPlaces) {
        for (int value = 0; value < 256; ++value) {
            const std::string byte(1, static_cast<char>(value));
            placed.push_back({std::string(place.name) + " 0x" + "0123456789ABCDEF"[value / 16] +
                                  "0123456789ABCDEF"[value % 16],
                              place.make(byte)});
        }
    }
    return placed;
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
