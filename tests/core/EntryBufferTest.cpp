#include "core/EntryBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaryn {
namespace {

// Entries share one buffer, so empty entries and entries next to each other are where an
// offset slip would show.
TEST(EntryBuffer, KeepsEveryEntryApartAndInOrder) {
    const std::vector<std::string> entries = {
        "", "/a", "", "", std::string("\0\r\n", 3), std::string(70000, 'x'), " ", ""};
    EntryBuffer list;
    for (const std::string& entry : entries) {
        list.Append(entry);
    }
    ASSERT_EQ(list.Count(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(list.EntryAt(i), entries[i]) << i;
    }
    EXPECT_EQ(list.ToVector(), entries);
}

TEST(EntryBuffer, ListFromInitialiserAndClear) {
    EntryBuffer list{"/one", "", "/three"};
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"/one", "", "/three"}));

    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    list.Append("/again");
    EXPECT_EQ(list.ToVector(), std::vector<std::string>{"/again"});
}

// An entry handed over as a view of the list's own bytes must be copied whole, even when
// appending moves those bytes.
TEST(EntryBuffer, AppendsAViewOfItsOwnEntry) {
    EntryBuffer list{"/first/entry"};
    for (int i = 0; i < 20; ++i) {
        list.Append(list.EntryAt(list.Count() - 1));
    }
    EXPECT_EQ(list.ToVector(), std::vector<std::string>(21, "/first/entry"));
}

// Removal at each place: the ends of the neighbours are where a wrong offset would show, and
// an empty entry removes no bytes but must still move the offsets.
TEST(EntryBuffer, RemovesOneEntryAtAnyPosition) {
    const std::vector<std::string> entries = {"/first", "", "/middle entry", "", "/last"};
    for (std::size_t removed = 0; removed < entries.size(); ++removed) {
        EntryBuffer list;
        for (const std::string& entry : entries) {
            list.Append(entry);
        }
        list.RemoveAt(removed);
        std::vector<std::string> expected = entries;
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(removed));
        EXPECT_EQ(list.ToVector(), expected) << "removed " << removed;
        list.Append("/appended");
        expected.emplace_back("/appended");
        EXPECT_EQ(list.ToVector(), expected) << "removed " << removed;
    }
}

TEST(EntryBuffer, RemovingEveryEntryLeavesAnEmptyListThatStillAppends) {
    EntryBuffer list{"/a", "/b", "/c"};
    list.RemoveAt(2);
    list.RemoveAt(0);
    list.RemoveAt(0);
    EXPECT_EQ(list.Count(), 0u);
    list.Append("/again");
    EXPECT_EQ(list.ToVector(), std::vector<std::string>{"/again"});
}

} // namespace
} // namespace tessaryn
