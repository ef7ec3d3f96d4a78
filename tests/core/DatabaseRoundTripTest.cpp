#include "core/Database.h"

#include "core/EntryBuffer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tessaryn {
namespace {

// Every byte but the one that scrambles to a carriage return, which the format cannot hold.
std::string EntryNumber(std::size_t i) {
    std::string entry = "/srv/archive/" + std::to_string(i) + "/";
    for (std::size_t k = 0; k < i % 23; ++k) {
        const auto byte = static_cast<unsigned char>((i * 131 + k * 17) & 0xFF);
        entry.push_back(static_cast<char>(byte == 0x8D ? 0x8C : byte));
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
        expectedSize += entry.size() + 2;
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

} // namespace
} // namespace tessaryn
