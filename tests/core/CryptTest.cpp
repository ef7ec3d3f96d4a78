#include "core/Crypt.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tessaryn {
namespace {

// The scramble rule as the file format defines it: below 128 add 128, above it take 128 away,
// and 128 itself becomes 0 so that every byte comes back.
unsigned char Expected(unsigned char code) {
    if (code < 128) {
        return static_cast<unsigned char>(code + 128);
    }
    return code == 128 ? 0 : static_cast<unsigned char>(code - 128);
}

std::string AllBytesFrom(unsigned start, std::size_t length) {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>((start + i * 7) & 0xFF);
    }
    return text;
}

TEST(Crypt, EveryByteMovesAndComesBack) {
    for (unsigned code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const std::string plain(1, static_cast<char>(code));
        const std::string scrambled = Crypt(plain);
        ASSERT_EQ(scrambled.size(), 1u);
        EXPECT_NE(scrambled, plain);
        EXPECT_EQ(static_cast<unsigned char>(scrambled[0]),
                  Expected(static_cast<unsigned char>(code)));
        EXPECT_EQ(Crypt(scrambled), plain);
    }
}

struct NamedByte {
    const char* name;
    unsigned char plain;
    unsigned char scrambled;

    friend void PrintTo(const NamedByte& c, std::ostream* os) { *os << c.name; }
};

class CryptNamedByte : public testing::TestWithParam<NamedByte> {};

// The bytes that mean something to the file readers must be moved like any other.
TEST_P(CryptNamedByte, IsMovedLikeEveryOther) {
    const NamedByte& c = GetParam();
    EXPECT_EQ(Crypt(std::string(1, static_cast<char>(c.plain))),
              std::string(1, static_cast<char>(c.scrambled)));
}

INSTANTIATE_TEST_SUITE_P(
    SyntaxBytes, CryptNamedByte,
    testing::Values(NamedByte{"Space", ' ', 0xA0}, NamedByte{"Comma", ',', 0xAC},
                    NamedByte{"Quote", '"', 0xA2}, NamedByte{"CarriageReturn", '\r', 0x8D},
                    NamedByte{"LineFeed", '\n', 0x8A}, NamedByte{"Zero", 0x00, 0x80},
                    NamedByte{"Offset", 0x80, 0x00}, NamedByte{"Highest", 0xFF, 0x7F},
                    NamedByte{"LetterA", 'A', 0xC1}),
    test::CaseName());

TEST(Crypt, EmptyTextGivesEmptyText) {
    EXPECT_EQ(Crypt(""), "");
}

// Lengths and starting offsets around the widths a vectorised loop works in, so that a wrong
// tail or a misaligned start shows.
TEST(Crypt, TextsOfEveryShortLengthAtEveryAlignment) {
    for (std::size_t length = 0; length <= 200; ++length) {
        for (std::size_t shift = 0; shift < 16; ++shift) {
            SCOPED_TRACE("length " + std::to_string(length) + " shift " + std::to_string(shift));
            const std::string plain = AllBytesFrom(static_cast<unsigned>(length + shift), length);
            std::string expected(length, '\0');
            for (std::size_t i = 0; i < length; ++i) {
                expected[i] = static_cast<char>(Expected(static_cast<unsigned char>(plain[i])));
            }

            ASSERT_EQ(Crypt(plain), expected);

            // In place and copying, inside a larger buffer whose guard bytes must stay.
            const std::string guard(32, '\x5A');
            std::string buffer = guard.substr(0, shift) + plain + guard;
            CryptInPlace(buffer.data() + shift, length);
            ASSERT_EQ(buffer, guard.substr(0, shift) + expected + guard);

            std::string target = guard.substr(0, shift) + std::string(length, '\0') + guard;
            CryptCopy(plain.data(), length, target.data() + shift);
            ASSERT_EQ(target, guard.substr(0, shift) + expected + guard);
            CryptInPlace(target.data() + shift, length);
            ASSERT_EQ(target.substr(shift, length), plain);
        }
    }
}

TEST(Crypt, LongTextComesBackWhole) {
    const std::string plain = AllBytesFrom(3, 3 * 1024 * 1024 + 5);
    const std::string scrambled = Crypt(plain);
    ASSERT_EQ(scrambled.size(), plain.size());
    EXPECT_EQ(Crypt(scrambled), plain);
}

} // namespace
} // namespace tessaryn
