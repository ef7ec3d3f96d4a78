#include "core/Database.h"

#include "core/EntryBuffer.h"
#include "support/CaseName.h"
#include "support/LineData.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tessaryn {
namespace {

// Every byte value turns up, the one that scrambles to a carriage return among them.
std::string EntryNumber(std::size_t i) {
    std::string entry = "/srv/archive/" + std::to_string(i) + "/";
    for (std::size_t k = 0; k < i % 23; ++k) {
        const auto byte = static_cast<unsigned char>((i * 131 + k * 17) & 0xFF);
        entry.push_back(static_cast<char>(byte));
    }
    if (i % 5 == 0) {
        entry = "  " + entry + " "; // entries keep their spaces
    }
    return entry;
}

TEST(DatabaseRoundTrip, MillionEntriesComeBackExactly) {
    constexpr std::size_t kEntries = 1'000'000;
    test::TempFolder folder;
    const std::string path = folder.Path("big.dtb");

    EntryBuffer saved;
    std::uint64_t expectedSize = 0;
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::string entry = EntryNumber(i);
        saved.Append(entry);
        // Each byte stored as a carriage return is written twice.
        expectedSize +=
            entry.size() + static_cast<std::uint64_t>(std::ranges::count(entry, '\x8D')) + 2;
    }
    ASSERT_TRUE(SaveDatabase(path, saved));
    EXPECT_EQ(std::filesystem::file_size(path), expectedSize);

    EntryBuffer loaded{"/already/there"};
    const Result<std::size_t> appended = LoadDatabase(path, loaded);
    ASSERT_TRUE(appended) << appended.Error().Reason();
    EXPECT_EQ(*appended, kEntries);
    ASSERT_EQ(loaded.Count(), kEntries + 1);
    EXPECT_EQ(loaded.EntryAt(0), "/already/there");
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < kEntries; ++i) {
        if (loaded.EntryAt(i + 1) != saved.EntryAt(i) && ++mismatches <= 5) {
            ADD_FAILURE() << "entry " << i << " differs";
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

std::vector<std::string> NonBlank(const std::vector<std::string>& entries) {
    std::vector<std::string> kept;
    for (const std::string& entry : entries) {
        if (entry.find_first_not_of(' ') != std::string::npos) {
            kept.push_back(entry);
        }
    }
    return kept;
}

// Whatever bytes an entry holds, and wherever, it comes back as it was saved; only a blank
// entry is passed over, as it always was.
TEST(DatabaseRoundTrip, EveryByteInEveryPlaceComesBack) {
    test::TempFolder folder;
    const std::string path = folder.Path("bytes.dtb");
    std::vector<std::string> entries;
    for (const test::PlacedByte& placed : test::EveryByteInEveryPlace()) {
        entries.push_back(placed.entry);
    }
    EntryBuffer saved;
    for (const std::string& entry : entries) {
        saved.Append(entry);
    }
    ASSERT_TRUE(SaveDatabase(path, saved));
    EXPECT_TRUE(test::ReadBytes(path) == test::ScrambledLines(entries));

    EntryBuffer loaded;
    ASSERT_TRUE(LoadDatabase(path, loaded));
    const std::vector<std::string> expected = NonBlank(entries);
    const std::vector<std::string> got = loaded.ToVector();
    ASSERT_EQ(got.size(), expected.size());
    const std::vector<test::PlacedByte> placed = test::EveryByteInEveryPlace();
    for (std::size_t i = 0, k = 0; i < placed.size(); ++i) {
        if (placed[i].entry == " ") {
            continue;
        }
        EXPECT_EQ(got[k], expected[k]) << placed[i].name;
        ++k;
    }
}

struct LetterCase {
    const char* name;
    std::string entry;

    friend void PrintTo(const LetterCase& c, std::ostream* os) { *os << c.name; }
};

class LetterRoundTrip : public testing::TestWithParam<LetterCase> {};

// Letters whose UTF-8 form holds 0x8D, which is stored as a carriage return.
TEST_P(LetterRoundTrip, ComesBackWhole) {
    test::TempFolder folder;
    const std::string path = folder.Path("letters.dtb");
    const std::vector<std::string> entries = {"/before", GetParam().entry, "/after"};
    ASSERT_TRUE(SaveDatabase(path, EntryBuffer{"/before", GetParam().entry, "/after"}));
    EXPECT_EQ(test::ReadBytes(path), test::ScrambledLines(entries));
    EntryBuffer loaded;
    ASSERT_TRUE(LoadDatabase(path, loaded));
    EXPECT_EQ(loaded.ToVector(), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, LetterRoundTrip,
    testing::Values(LetterCase{"CzechCWithCaron", "/x/\xC4\x8D"
                                                  "e\xC5\xA1tina.txt"},
                    LetterCase{"CyrillicE", "/home/u/\xD1\x8D\xD1\x85\xD0\xBE.dtb"},
                    LetterCase{"CapitalIWithAcute", "/m\xC3\x8Dsica/\xC3\x8D.ogg"},
                    LetterCase{"HanHalf", "/\xE5\x8D\x8A/\xE5\x8D\x8A.txt"}),
    test::CaseName());

// 半 is E5 8D 8A: scrambled, "e", a carriage return and a line feed, the very bytes of a line
// end. Written with its carriage return doubled it stays one entry.
TEST(DatabaseRoundTrip, HanHalfIsWrittenWithItsCarriageReturnDoubled) {
    test::TempFolder folder;
    const std::string path = folder.Path("half.dtb");
    ASSERT_TRUE(SaveDatabase(path, EntryBuffer{"\xE5\x8D\x8A"}));
    EXPECT_EQ(test::ReadBytes(path), "e\r\r\n\r\n");
    EntryBuffer loaded;
    ASSERT_TRUE(LoadDatabase(path, loaded));
    EXPECT_EQ(loaded.ToVector(), std::vector<std::string>{"\xE5\x8D\x8A"});
}

} // namespace
} // namespace tessaryn
