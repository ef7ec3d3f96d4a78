// The folder of lists kept at a close with unsaved edits: each comes back exactly, for its own
// database only, whole or not at all, and the folder stays within its bounds.
#include "core/RecoveryStore.h"

#include "core/Database.h"
#include "core/EntryChunks.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

using Entries = std::vector<std::string>;

ChunkedEntries ListOf(const Entries& entries) {
    ChunkedEntries list;
    for (const std::string& entry : entries) {
        list.Append(entry);
    }
    return list;
}

Entries LoadList(const Recovery& recovery) {
    ChunkedEntries list;
    EXPECT_TRUE(LoadDatabase(recovery.listFile, list));
    return list.ToVector();
}

struct StoreFixture : testing::Test {
    TempFolder temp;
    std::string folder = temp.Path("state/Tessaryn");
    std::string music = temp.Path("Music.dtb");

    StoreFixture() { WriteBytes(music, "\xAF\xE1\r\n"); }
    [[nodiscard]] std::vector<std::string> Files() const { return TempFolder::NamesIn(folder); }
};

TEST_F(StoreFixture, KeptListComesBackExactlyWithWhereItBelongs) {
    RecoveryStore store(folder);
    const FileStamp base = FileStamp::Of(music);
    const Entries entries = {"DATABASE", "/a b/c.mp3", "/\xE4\xF6", "  /spaces kept  ", "/a"};
    ASSERT_TRUE(store.Keep(music, base, ListOf(entries), 1'766'700'000));

    const auto found = store.Find(music);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->databasePath, music);
    EXPECT_EQ(found->base, base);
    EXPECT_TRUE(found->base.exists);
    EXPECT_EQ(found->keptAt, 1'766'700'000);
    EXPECT_EQ(LoadList(*found), entries);
    // In the database format: what a save of the same list writes.
    const std::string saved = temp.Path("saved.dtb");
    ASSERT_TRUE(SaveDatabase(saved, ListOf(entries)));
    EXPECT_EQ(ReadBytes(found->listFile), ReadBytes(saved));
    // The folder is its user's alone, and the database itself is untouched.
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadBytes(music), "\xAF\xE1\r\n");
}

TEST_F(StoreFixture, EachDatabaseHasItsOwnAndANewListReplacesTheOld) {
    RecoveryStore store(folder);
    const std::string work = temp.Path("Work.dtb");
    ASSERT_TRUE(store.Keep(music, FileStamp::Of(music), ListOf({"/first"}), 10));
    ASSERT_TRUE(store.Keep(work, FileStamp::Of(work), ListOf({"/work"}), 11));
    ASSERT_TRUE(store.Keep(music, FileStamp::Of(music), ListOf({"/second", "/third"}), 12));

    EXPECT_EQ(LoadList(*store.Find(music)), (Entries{"/second", "/third"}));
    EXPECT_EQ(LoadList(*store.Find(work)), Entries{"/work"});
    EXPECT_FALSE(store.Find(temp.Path("Other.dtb")));
    EXPECT_FALSE(store.Find(music + "/"));
    EXPECT_EQ(Files().size(), 4u) << "a record and a list for each of the two databases";

    store.Discard(music);
    EXPECT_FALSE(store.Find(music));
    EXPECT_TRUE(store.Find(work));
    EXPECT_EQ(Files().size(), 2u);
}

// A name that names no file is a database too: the list kept for it is offered while there is
// still none.
TEST_F(StoreFixture, AMissingDatabaseHasAStampOfItsOwn) {
    const std::string none = temp.Path("none.dtb");
    EXPECT_FALSE(FileStamp::Of(none).exists);
    EXPECT_EQ(FileStamp::Of(none), FileStamp::Of(temp.Path("other-none.dtb")));
    RecoveryStore store(folder);
    ASSERT_TRUE(store.Keep(none, FileStamp::Of(none), ListOf({"/x"}), 5));
    EXPECT_EQ(store.Find(none)->base, FileStamp::Of(none));
}

// Whatever changes the file changes its stamp: another content of the same size written in
// place, a new file renamed over it, a removal.
TEST_F(StoreFixture, AChangedDatabaseHasAnotherStamp) {
    const FileStamp before = FileStamp::Of(music);
    EXPECT_EQ(FileStamp::Of(music), before);
    WriteBytes(music, "\xAF\xE2\r\n");
    const FileStamp rewritten = FileStamp::Of(music);
    EXPECT_NE(rewritten, before);
    const std::string replacement = temp.Path("new.dtb");
    WriteBytes(replacement, "\xAF\xE2\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(music.c_str(), &info), 0);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, replacement.c_str(), times, 0), 0);
    ASSERT_EQ(::rename(replacement.c_str(), music.c_str()), 0);
    EXPECT_NE(FileStamp::Of(music), rewritten) << "same size and time, another file";
    ASSERT_EQ(::unlink(music.c_str()), 0);
    EXPECT_FALSE(FileStamp::Of(music).exists);
}

// What a kill can leave: a list without its record, a record whose list is gone or cut short.
// None of it is offered, and the next keep of that database clears what is left.
TEST_F(StoreFixture, OnlyAWholeRecoveryIsFound) {
    RecoveryStore store(folder);
    ASSERT_TRUE(store.Keep(music, FileStamp::Of(music), ListOf({"/a", "/b"}), 20));
    const Recovery kept = *store.Find(music);

    WriteBytes(kept.listFile, ReadBytes(kept.listFile).substr(0, 3));
    EXPECT_FALSE(store.Find(music));
    ASSERT_EQ(::unlink(kept.listFile.c_str()), 0);
    EXPECT_FALSE(store.Find(music));

    const std::string record = folder + "/" + RecoveryStore::KeyOf(music) + ".rec";
    ASSERT_TRUE(store.Keep(music, FileStamp::Of(music), ListOf({"/c"}), 21));
    const std::string text = ReadBytes(record);
    for (const std::string& broken : {std::string(), text.substr(0, text.size() / 2), "x" + text,
                                      text + "extra 1\n", std::string(20'000, 'a')}) {
        WriteBytes(record, broken);
        EXPECT_FALSE(store.Find(music)) << broken.substr(0, 40);
    }
    // An orphaned list of the database goes with the next keep.
    WriteBytes(folder + "/" + RecoveryStore::KeyOf(music) + "-orphan.dtb", "x");
    ASSERT_TRUE(store.Keep(music, FileStamp::Of(music), ListOf({"/d"}), 22));
    EXPECT_EQ(Files().size(), 2u);
    EXPECT_EQ(LoadList(*store.Find(music)), Entries{"/d"});
}

TEST_F(StoreFixture, TheOldestGoBeyondTheCount) {
    RecoveryStore store(folder, {.lists = 3, .bytes = 1 << 20});
    std::vector<std::string> databases;
    for (int i = 0; i < 5; ++i) {
        databases.push_back(temp.Path("db" + std::to_string(i) + ".dtb"));
        // Kept in an order unlike their times, so the times decide, not the order.
        const std::int64_t keptAt = (i == 1) ? 1000 : 100 + i;
        ASSERT_TRUE(store.Keep(databases.back(), {}, ListOf({"/x"}), keptAt));
    }
    // db1 is newest by time, db4 the one just kept; of the others db3 is the newest.
    EXPECT_FALSE(store.Find(databases[0]));
    EXPECT_TRUE(store.Find(databases[1]));
    EXPECT_FALSE(store.Find(databases[2]));
    EXPECT_TRUE(store.Find(databases[3]));
    EXPECT_TRUE(store.Find(databases[4]));
    EXPECT_EQ(Files().size(), 6u);
}

TEST_F(StoreFixture, TheOldestGoBeyondTheBytesAndATooLargeListIsNotKept) {
    // Each list below is 10 entries of 98 bytes and a line end: 1000 bytes.
    RecoveryStore store(folder, {.lists = 20, .bytes = 2500});
    const Entries ten(10, std::string(98, 'e'));
    const std::string a = temp.Path("a.dtb");
    const std::string b = temp.Path("b.dtb");
    const std::string c = temp.Path("c.dtb");
    ASSERT_TRUE(store.Keep(a, {}, ListOf(ten), 1));
    ASSERT_TRUE(store.Keep(b, {}, ListOf(ten), 2));
    ASSERT_TRUE(store.Keep(c, {}, ListOf(ten), 3));
    EXPECT_FALSE(store.Find(a));
    EXPECT_TRUE(store.Find(b));
    EXPECT_TRUE(store.Find(c));

    Entries large = ten;
    large.insert(large.end(), ten.begin(), ten.end());
    large.insert(large.end(), ten.begin(), ten.end());
    EXPECT_EQ(RecoveryStore::SavedBytes(ListOf(large)), 3000u);
    const auto refused = store.Keep(b, {}, ListOf(large), 4);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().code, std::make_error_code(std::errc::file_too_large));
    EXPECT_FALSE(store.Find(b)) << "its earlier list is older than the edits not kept";
    EXPECT_TRUE(store.Find(c));
}

TEST(UserStateFolder, FollowsTheXdgRules) {
    EXPECT_EQ(UserStateFolder("/x/state", "/home/u"), "/x/state/Tessaryn");
    EXPECT_EQ(UserStateFolder(nullptr, "/home/u"), "/home/u/.local/state/Tessaryn");
    EXPECT_EQ(UserStateFolder("", "/home/u/"), "/home/u/.local/state/Tessaryn");
    EXPECT_EQ(UserStateFolder("relative/state", "/home/u"), "/home/u/.local/state/Tessaryn");
    EXPECT_EQ(UserStateFolder(nullptr, "/"), "/.local/state/Tessaryn");
    EXPECT_EQ(UserStateFolder(nullptr, nullptr), "");
    EXPECT_EQ(UserStateFolder(nullptr, "relative"), "");
}

} // namespace
} // namespace tessaryn
