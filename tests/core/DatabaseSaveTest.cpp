/*
 * Runs the save side of the database against real files in a temporary folder and compares the
 * resulting bytes, folder listings, modes and error texts with what is expected. The fixture
 * supplies the folder, a target path and a block of old bytes; a test usually writes the old
 * bytes, saves over them, and then checks that the target is wholly new or wholly old and that
 * nothing was left beside it. Saves that need another user, a file size limit or another current
 * folder run in a child process, because those settings belong to the whole process. There the
 * result travels back as text, which the parent compares. Saves that must be watched midway use a
 * list that calls back into the test whenever an entry is fetched.
 */
#include "core/Database.h"

#include "core/Crypt.h"
#include "core/EntryBuffer.h"
#include "support/CaseName.h"
#include "support/ChildProcess.h"
#include "support/LineData.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {
namespace {

using test::Filler;
using test::ScrambledLine;

// The writer hands the file its bytes in pieces of this size.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

// Builds the list at run time, since the entries come from a test parameter and not from a
// literal. Order, duplicates and blank entries are passed on as given.
EntryBuffer ListOf(const std::vector<std::string>& entries) {
    EntryBuffer list;
    for (const std::string& entry : entries) {
        list.Append(entry);
    }
    return list;
}

// Follows links, so for a link this is the mode of what it points to. The mask drops the file type
// bits and keeps the permission bits with setuid, setgid and sticky. If stat fails the test is
// marked failed but goes on, and the zeroed struct makes the result 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Everything under a folder: each file's mode and bytes, each folder and link by kind.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // Keyed by path, so two snapshots compare equal whatever order the folder iterator happens to
    // visit things in.
    std::map<std::string, std::string> content;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        // Links must be tested first: is_directory() and ModeOf() follow a link, so a link to a
        // folder would be recorded as a folder, and the looping links of one refused case could
        // not be resolved at all.
        if (entry.is_symlink()) {
            content[path] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            content[path] = "folder";
        } else {
            content[path] = std::to_string(ModeOf(path)) + ":" + test::ReadBytes(path);
        }
    }
    return content;
}

// Lets a test act in the middle of a save, when the saver asks for an entry.
class ObservedList final : public EntryList {
public:
    // The callback receives the index of the entry asked for. It may hold references to a test's
    // locals, so those have to outlive the list.
    ObservedList(std::vector<std::string> entries, std::function<void(std::size_t)> onEntry)
        : entries_(std::move(entries)), onEntry_(std::move(onEntry)) {}

    void Append(std::string_view entry) override { entries_.emplace_back(entry); }
    std::size_t Count() const override { return entries_.size(); }
    // The callback runs before the entry is handed over, so whatever it does to the disk has
    // happened by the time the saver sees this entry. The view points into entries_ and stays
    // valid as long as that string is neither moved nor changed; an index past the end throws from
    // at().
    std::string_view EntryAt(std::size_t index) const override {
        onEntry_(index);
        return entries_.at(index);
    }

private:
    std::vector<std::string> entries_;
    std::function<void(std::size_t)> onEntry_;
};

// Member order matters here: path_ is built from folder_, so folder_ has to be declared first. As
// members are destroyed in reverse, the folder also outlives the strings.
class DatabaseSave : public testing::Test {
protected:
    test::TempFolder folder_;
    const std::string path_ = folder_.Path("list.dtb");
    // The old content has three lines, one of them with outer spaces, and differs from what the
    // tests save, so a partly replaced file cannot pass for either version.
    const std::string oldBytes_ = test::ScrambledLines({"/old/1", "/old/2", " old 3 "});
};

struct BytesCase {
    const char* name;
    // Saved in this order; the expected bytes are computed from the same vector.
    std::vector<std::string> entries;

    friend void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }
};

class DatabaseSavedBytes : public DatabaseSave, public testing::WithParamInterface<BytesCase> {};

// Runs each list twice, as a new file and over an existing one. The sizes place bytes around the
// chunk edge: after an entry of 1,048,575 bytes the carriage return is the last byte of the first
// chunk and the line feed the first of the second, while after 1,048,574 bytes the line end
// exactly fills the chunk.
TEST_P(DatabaseSavedBytes, AreEachEntryScrambledAndALineEnd) {
    for (const bool overExisting : {false, true}) {
        SCOPED_TRACE(overExisting ? "over an existing file" : "new file");
        if (overExisting) {
            // Three chunks of filler are far longer than, say, the single line of OneEntry, so a
            // save that overwrote without dropping the old tail would show up in the size.
            test::WriteBytes(path_, std::string(3 * kWriteChunk, 'z'));
        } else {
            // Removing a file that does not exist is no error, so this also works on the first
            // pass.
            std::filesystem::remove(path_);
        }
        const Result<void> saved = SaveDatabase(path_, ListOf(GetParam().entries));
        ASSERT_TRUE(saved) << saved.Error().Reason();
        const std::string bytes = test::ReadBytes(path_);
        const std::string expected = test::ScrambledLines(GetParam().entries);
        EXPECT_EQ(bytes.size(), expected.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of scrambled
        // bytes; the size check above gives the first hint instead.
        EXPECT_TRUE(bytes == expected);
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"list.dtb"});
    }
}

// Entries sized so that a line, or its line end, meets the end of the writer's buffer.
INSTANTIATE_TEST_SUITE_P(
    Lists, DatabaseSavedBytes,
    testing::Values(BytesCase{"EmptyListGivesZeroBytes", {}},
                    BytesCase{"OneEntry", {"/home/u/a.txt"}},
                    BytesCase{"BlankEntriesAreWrittenToo", {"", " ", "x"}},
                    BytesCase{"LineEndBytesInEntries", {"a\rb", "c\nd", std::string("\0\x80", 2)}},
                    BytesCase{"StoredCarriageReturnsAreDoubled",
                              {"/b\x8D/c", "\x8D", "\x8D\x8D", "\x8D\x8A", "\xE5\x8D\x8A"}},
                    BytesCase{"DoubledCarriageReturnMeetsTheBufferEnd",
                              {Filler(kWriteChunk - 1) + "\x8Dz", "next"}},
                    BytesCase{"DoubledCarriageReturnFillsTheBuffer",
                              {Filler(kWriteChunk - 2) + "\x8D", "next"}},
                    BytesCase{"ManyCarriageReturnsOverTheBuffer",
                              {std::string(kWriteChunk + 3, '\x8D'), "next"}},
                    BytesCase{"LineEndFillsTheBuffer", {Filler(kWriteChunk - 2), "next"}},
                    BytesCase{"LineEndSplitByTheBuffer", {Filler(kWriteChunk - 1), "next"}},
                    BytesCase{"EntryFillsTheBuffer", {Filler(kWriteChunk), "next"}},
                    BytesCase{"EntryLongerThanTheBuffer", {"a", Filler(3 * kWriteChunk + 7), "b"}},
                    BytesCase{"ManySmallEntries",
                              [] {
                                  std::vector<std::string> entries;
                                  // The largest product is 99,999 * 7919 = 791,892,081, which fits
                                  // an int. With the prefix and line end a line has at most 16
                                  // bytes, and the whole comes to between one and two chunks, so
                                  // the chunk edge falls somewhere among ordinary short lines.
                                  for (int i = 0; i < 100000; ++i) {
                                      entries.push_back("/srv/" + std::to_string(i * 7919));
                                  }
                                  return entries;
                              }()}),
    test::CaseName());

// Six entries go in and four come back: the empty one and the one of three spaces are dropped on
// loading. A lone 0x8D is not blank, though it is stored as a carriage return, and \" /d \" keeps
// its spaces.
TEST_F(DatabaseSave, BlankEntriesAreSkippedOnReloadAndTheRestComeBack) {
    ASSERT_TRUE(SaveDatabase(path_, EntryBuffer{"/a", "", "   ", "/b\x8D/c", "\x8D", " /d "}));
    EntryBuffer loaded;
    ASSERT_TRUE(LoadDatabase(path_, loaded));
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(loaded.ToVector(), (std::vector<std::string>{"/a", "/b\x8D/c", "\x8D", " /d "}));
}

// An empty database made this way holds two bytes, whereas saving an empty list gives a file of
// zero bytes. The lone line end reads as one blank line, which the loader skips.
TEST_F(DatabaseSave, EmptyDatabaseIsOneLineEndAndLoadsEmpty) {
    test::WriteBytes(path_, oldBytes_);
    ASSERT_TRUE(WriteEmptyDatabase(path_));
    EXPECT_EQ(test::ReadBytes(path_), "\r\n");
    EntryBuffer loaded;
    // The result is true when loading succeeded, even though the number of entries appended is 0.
    EXPECT_TRUE(LoadDatabase(path_, loaded));
    EXPECT_EQ(loaded.Count(), 0u);
}

struct UnwritableCase {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. It runs inside the
    // test, so it can prepare files in that test's own folder.
    std::string (*make)(const test::TempFolder& folder); // returns the path to save to
    std::errc reason;

    friend void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }
};

class DatabaseSaveRefused : public DatabaseSave,
                            public testing::WithParamInterface<UnwritableCase> {};

// The error has to carry the path exactly as the caller gave it, including the empty one and the
// link that cannot be resolved.
TEST_P(DatabaseSaveRefused, NamesThePathAndChangesNoFile) {
    test::WriteBytes(path_, oldBytes_);
    const std::string path = GetParam().make(folder_);
    // Taken after make() has run, because some cases create a folder or links there that would
    // otherwise count as changes made by the save.
    const auto before = Snapshot(folder_.Path());

    const Result<void> saved = SaveDatabase(path, EntryBuffer{"/new"});

    EXPECT_EQ(test::Describe(saved), test::Describe(path, GetParam().reason));
    EXPECT_EQ(Snapshot(folder_.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DatabaseSaveRefused,
    testing::Values(
        UnwritableCase{"MissingFolder",
                       [](const test::TempFolder& f) { return f.Path("none/list.dtb"); },
                       std::errc::no_such_file_or_directory},
        UnwritableCase{"EmptyPath", [](const test::TempFolder&) { return std::string(); },
                       std::errc::no_such_file_or_directory},
        UnwritableCase{"ParentIsAFile",
                       [](const test::TempFolder& f) { return f.Path("list.dtb/x.dtb"); },
                       std::errc::not_a_directory},
        UnwritableCase{"TargetIsAFolder",
                       [](const test::TempFolder& f) {
                           const std::string path = f.Path("folder.dtb");
                           ::mkdir(path.c_str(), 0755);
                           // A file inside shows in the snapshot, so emptying or replacing the
                           // folder would be noticed.
                           test::WriteBytes(path + "/inside", "keep");
                           return path;
                       },
                       std::errc::is_a_directory},
        UnwritableCase{"LinksInALoop",
                       [](const test::TempFolder& f) {
                           ::symlink("b.dtb", f.Path("a.dtb").c_str());
                           ::symlink("a.dtb", f.Path("b.dtb").c_str());
                           // a.dtb points to b.dtb and b.dtb back to a.dtb, so following them
                           // reaches no file and the system gives up with ELOOP.
                           return f.Path("a.dtb");
                       },
                       std::errc::too_many_symbolic_link_levels}),
    test::CaseName());

// The temporary file lies beside the target, so its name must fit wherever the target's does,
// up to the longest name a folder entry can have.
TEST_F(DatabaseSave, FileNamesUpToTheLongestAllowedCanBeSaved) {
    // At 255 bytes nothing can be added to the target's name, so a temporary name formed by
    // appending a suffix would be refused by the system.
    for (const std::size_t length :
         std::initializer_list<std::size_t>{1, 40, 200, 247, 248, 254, 255}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const std::string path = folder_.Path(name);
        for (const char* entry : {"/new", "/newer"}) { // creates the file, then replaces it
            const Result<void> saved = SaveDatabase(path, EntryBuffer{entry});
            ASSERT_TRUE(saved) << saved.Error().Reason();
            EXPECT_EQ(test::ReadBytes(path), ScrambledLine(entry));
            EXPECT_EQ(folder_.Names(), std::vector<std::string>{name});
        }
        // Clears the folder so that the next length again starts with a new file and the listing
        // holds one name.
        std::filesystem::remove(path);
    }
}

// A path given without a folder, as on a command line, is taken in the current folder.
TEST_F(DatabaseSave, RelativePathIsSavedInTheCurrentFolder) {
    // The current folder is shared by the whole process, so it is changed in a child and the
    // parent's stays as it was.
    const test::ChildOutcome outcome = test::RunInChild([&] {
        if (::chdir(folder_.Path().c_str()) != 0) {
            return std::string("chdir failed");
        }
        const Result<void> saved = SaveDatabase("list.dtb", EntryBuffer{"/a", "/b"});
        EntryBuffer loaded;
        const Result<std::size_t> appended = LoadDatabase("list.dtb", loaded);
        // Joins three outcomes into one text, so a failure shows which step went wrong: save,
        // load, or the number of entries loaded.
        return test::Describe(saved) + " | " + test::Describe(appended) + " | " +
               std::to_string(loaded.Count());
    });
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, "ok | ok | 2");
    EXPECT_EQ(test::ReadBytes(path_), test::ScrambledLines({"/a", "/b"}));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"list.dtb"});
}

struct ReadOnlyCase {
    const char* name;
    bool ownedByChecker; // false: owned by root, which only a root test run can set up
    // None of these modes lets the unprivileged user write: the owner's write bit is missing, or,
    // for 0644 on root's file, that of the others.
    mode_t mode;

    friend void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }
};

class DatabaseSaveReadOnly : public DatabaseSave,
                             public testing::WithParamInterface<ReadOnlyCase> {};

// The folder is writable for the checking user, so only a look at the file itself can stop a
// rename over it. Root ignores permission bits, so the save runs as an unprivileged user.
TEST_P(DatabaseSaveReadOnly, LeavesTheFileUntouched) {
    const ReadOnlyCase& c = GetParam();
    // A root run creates the file as root and leaves it so. Without root, the file would belong to
    // the very user who saves, and 0644 would let the save through.
    if (!c.ownedByChecker && !test::RunningAsRoot()) {
        GTEST_SKIP() << "a file owned by another user needs a root test run";
    }
    test::WriteBytes(path_, oldBytes_);
    ASSERT_EQ(::chmod(path_.c_str(), c.mode), 0);
    // Replacing a file by rename needs write permission on the folder, not on the file. With 0777
    // the save could put a new file in place, so a refusal has to come from the target's own mode.
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0777), 0);
    // Under root the file was created as root's, so it is handed to the user the child will run
    // as. Otherwise the test user owns it already.
    if (c.ownedByChecker && test::RunningAsRoot()) {
        const test::UserIds user = test::UnprivilegedUser();
        ASSERT_EQ(::chown(path_.c_str(), user.uid, user.gid), 0);
    }

    const test::ChildOutcome outcome = test::RunInChild(
        [&] {
            const std::string first = test::Describe(SaveDatabase(path_, EntryBuffer{"/new"}));
            // The empty list and WriteEmptyDatabase are tried as well, so neither way of emptying
            // a database gets round the check.
            const std::string empty = test::Describe(SaveDatabase(path_, EntryBuffer{}));
            return first + " | " + empty + " | " + test::Describe(WriteEmptyDatabase(path_));
        },
        test::RunAs::Unprivileged);

    const std::string refused = test::Describe(path_, std::errc::permission_denied);
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, refused + " | " + refused + " | " + refused);
    EXPECT_EQ(test::ReadBytes(path_), oldBytes_);
    EXPECT_EQ(ModeOf(path_), c.mode);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"list.dtb"});
}

INSTANTIATE_TEST_SUITE_P(Files, DatabaseSaveReadOnly,
                         testing::Values(ReadOnlyCase{"OwnReadOnlyFile", true, 0444},
                                         ReadOnlyCase{"OwnFileOnlyOwnerReads", true, 0400},
                                         ReadOnlyCase{"OtherUsersFile", false, 0644}),
                         test::CaseName());

// The data has to exceed the limit for the save to fail. In InTheLastWrite, 100 entries of 100
// bytes with line ends make at least 10,200 bytes against 4096, yet less than one chunk, so the
// failure comes with the final write. With 30,000 entries there are at least 3,060,000 bytes, and
// the limit of 1,572,864 falls inside the second chunk.
struct SizeLimitCase {
    const char* name;
    rlim_t limit;
    std::size_t entries;
    std::size_t entryLength;

    friend void PrintTo(const SizeLimitCase& c, std::ostream* os) { *os << c.name; }
};

class DatabaseSaveSizeLimit : public DatabaseSave,
                              public testing::WithParamInterface<SizeLimitCase> {};

// A full disk, as the file size limit gives it: the write fails partway through the new
// content, and the old file must stay whole with no temporary file left beside it.
TEST_P(DatabaseSaveSizeLimit, FailedSaveKeepsTheOldFile) {
    const SizeLimitCase& c = GetParam();
    test::WriteBytes(path_, oldBytes_);
    const test::ChildOutcome outcome = test::RunInChild([&] {
        EntryBuffer list;
        for (std::size_t i = 0; i < c.entries; ++i) {
            list.Append(Filler(c.entryLength, static_cast<unsigned>(i)));
        }
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with EFBIG, which the save can report. This has to be in place before the
        // save starts.
        std::signal(SIGXFSZ, SIG_IGN);
        // Sets the hard limit too, which an ordinary process cannot raise again, so this belongs
        // in the child. The parent can go on writing files of any size.
        const rlimit limit{c.limit, c.limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return std::string("setrlimit failed");
        }
        return test::Describe(SaveDatabase(path_, list));
    });
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, test::Describe(path_, std::errc::file_too_large));
    EXPECT_EQ(test::ReadBytes(path_), oldBytes_);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"list.dtb"});
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DatabaseSaveSizeLimit,
    testing::Values(SizeLimitCase{"InTheLastWrite", 4096, 100, 100},
                    SizeLimitCase{"InTheFirstFullBuffer", 64 * 1024, 30000, 100},
                    SizeLimitCase{"AfterOneFullBuffer", 3 * kWriteChunk / 2, 30000, 100},
                    SizeLimitCase{"InsideOneLongEntry", 2 * kWriteChunk, 1, 3 * kWriteChunk}),
    test::CaseName());

// The old bytes must be readable at the path each time an entry is fetched. Comparing with exactly
// three copies also means that the saver asks for an entry three times, once per entry here.
TEST_F(DatabaseSave, OldFileStaysWholeWhileTheSaveRuns) {
    test::WriteBytes(path_, oldBytes_);
    std::vector<std::string> seen;
    const ObservedList list({"/new/1", "/new/2", "/new/3"},
                            [&](std::size_t) { seen.push_back(test::ReadBytes(path_)); });
    ASSERT_TRUE(SaveDatabase(path_, list));
    EXPECT_EQ(seen, std::vector<std::string>(3, oldBytes_));
    EXPECT_EQ(test::ReadBytes(path_), test::ScrambledLines({"/new/1", "/new/2", "/new/3"}));
}

TEST_F(DatabaseSave, FolderRemovedDuringTheSaveIsAFailure) {
    const std::string sub = folder_.Path("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string path = sub + "/list.dtb";
    test::WriteBytes(path, oldBytes_);
    const ObservedList list({"/new/1", "/new/2", "/new/3"}, [&](std::size_t index) {
        // Acts when the second entry is fetched, so the save is already under way and has still to
        // put its result in place. The folder goes with all it holds.
        if (index == 1) {
            std::filesystem::remove_all(sub);
        }
    });

    EXPECT_EQ(test::Describe(SaveDatabase(path, list)),
              test::Describe(path, std::errc::no_such_file_or_directory));
    // The save must report the loss and not make the folder anew.
    EXPECT_FALSE(std::filesystem::exists(sub));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
}

// The mode must survive although the content is replaced. 0622 shows that it is not left to the
// umask: under a umask of 022 a file created with 0622 would end up as 0600.
TEST_F(DatabaseSave, ExistingFileKeepsItsPermissions) {
    for (const mode_t mode : std::initializer_list<mode_t>{0600, 0640, 0604, 0755, 0622}) {
        SCOPED_TRACE(mode);
        test::WriteBytes(path_, oldBytes_);
        ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
        ASSERT_TRUE(SaveDatabase(path_, EntryBuffer{"/new"}));
        EXPECT_EQ(test::ReadBytes(path_), ScrambledLine("/new"));
        EXPECT_EQ(ModeOf(path_), mode);
        ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    }
}

// A new file gets 0666 less the umask: 022 gives 0644, 077 gives 0600 and 002 gives 0664. A
// temporary file created with a narrower mode must therefore be widened before the save ends.
TEST_F(DatabaseSave, NewFileTakesTheUsualPermissions) {
    for (const mode_t mask : std::initializer_list<mode_t>{022, 077, 002}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove(path_);
        // The umask is shared by the whole process. It is put back before the assertion, which
        // leaves the function on failure and would otherwise pass the changed mask on to later
        // tests.
        const mode_t previous = ::umask(mask);
        const Result<void> saved = SaveDatabase(path_, EntryBuffer{"/new"});
        ::umask(previous);
        ASSERT_TRUE(saved);
        EXPECT_EQ(ModeOf(path_), 0666 & ~mask);
    }
}

struct LinkCase {
    const char* name;
    const char* link;   // saved to
    const char* target; // where the bytes must land
    bool targetExists;
    // Created in this order, though a link may be made before the thing it points to exists.
    std::vector<std::pair<std::string, std::string>> links; // link name, what it points to

    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class DatabaseSaveThroughLink : public DatabaseSave,
                                public testing::WithParamInterface<LinkCase> {};

// Renaming a new file over the link would leave a regular file in its place and the target
// unchanged. The save therefore has to find the end of the chain first and replace the file there.
TEST_P(DatabaseSaveThroughLink, WritesTheTargetAndKeepsTheLink) {
    const LinkCase& c = GetParam();
    ASSERT_EQ(::mkdir(folder_.Path("sub").c_str(), 0755), 0);
    const std::string target = folder_.Path(c.target);
    if (c.targetExists) {
        test::WriteBytes(target, oldBytes_);
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    for (const auto& [name, pointsTo] : c.links) {
        // \"/sub/real.dtb\" becomes the full path of sub/real.dtb in the test's folder. Other
        // texts go in unchanged, and the system resolves them from the folder that holds the link,
        // so \"../real.dtb\" in sub leads to the top folder.
        const std::string to =
            pointsTo.front() == '/' ? folder_.Path(pointsTo.substr(1)) : pointsTo;
        ASSERT_EQ(::symlink(to.c_str(), folder_.Path(name).c_str()), 0) << name;
    }

    ASSERT_TRUE(SaveDatabase(folder_.Path(c.link), EntryBuffer{"/new"}));

    EXPECT_EQ(test::ReadBytes(target), ScrambledLine("/new"));
    for (const auto& [name, pointsTo] : c.links) {
        const std::filesystem::path link = folder_.Path(name);
        ASSERT_TRUE(std::filesystem::is_symlink(link)) << name;
        const std::string to =
            pointsTo.front() == '/' ? folder_.Path(pointsTo.substr(1)) : pointsTo;
        // Compares the stored text of the link, so one rewritten to reach the same file by another
        // route also fails.
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), to);
    }
    if (c.targetExists) {
        EXPECT_EQ(ModeOf(target), 0640u);
    }
    // Nothing left over beside the links or the target.
    std::vector<std::string> top = {"sub"};
    std::vector<std::string> sub;
    // The target is expected even for the dangling link, since the save creates it there.
    std::vector<std::string> names = {c.target};
    for (const auto& link : c.links) {
        names.push_back(link.first);
    }
    // Sorts the expected names by folder. For ChainOfLinks, sub/real.dtb becomes real.dtb in sub,
    // while first.dtb and second.dtb join sub itself at the top.
    for (const std::string& name : names) {
        if (name.starts_with("sub/")) {
            sub.push_back(name.substr(4));
        } else {
            top.push_back(name);
        }
    }
    // The lists are compared element by element, so the expected names must be in sorted order as
    // well.
    std::sort(top.begin(), top.end());
    std::sort(sub.begin(), sub.end());
    EXPECT_EQ(folder_.Names(), top);
    EXPECT_EQ(test::TempFolder::NamesIn(folder_.Path("sub")), sub);
}

// A target starting with '/' is absolute, inside the test's folder; others are relative.
INSTANTIATE_TEST_SUITE_P(
    Links, DatabaseSaveThroughLink,
    testing::Values(
        LinkCase{"RelativeLink", "link.dtb", "real.dtb", true, {{"link.dtb", "real.dtb"}}},
        LinkCase{"AbsoluteLinkIntoFolder",
                 "link.dtb",
                 "sub/real.dtb",
                 true,
                 {{"link.dtb", "/sub/real.dtb"}}},
        LinkCase{"RelativeLinkInsideFolder",
                 "sub/link.dtb",
                 "real.dtb",
                 true,
                 {{"sub/link.dtb", "../real.dtb"}}},
        LinkCase{"ChainOfLinks",
                 "first.dtb",
                 "sub/real.dtb",
                 true,
                 {{"first.dtb", "second.dtb"}, {"second.dtb", "sub/real.dtb"}}},
        LinkCase{"DanglingLink", "link.dtb", "new.dtb", false, {{"link.dtb", "new.dtb"}}}),
    test::CaseName());

} // namespace
} // namespace tessaryn
