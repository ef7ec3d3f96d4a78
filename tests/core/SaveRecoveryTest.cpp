// A save cut short leaves a journal or temporary files beside its database; the next open or
// save of that database must finish it (for the deletion, see the trash's tests): the file whole in
// its old or its new version and nothing of the save left, while whatever is not the program's own,
// or belongs to a save still running, stays untouched.
#include "core/AtomicFile.h"
#include "core/ContentHash.h"
#include "core/Database.h"
#include "core/EntryBuffer.h"
#include "core/SaveJournal.h"

#include "support/ChildProcess.h"
#include "support/SaveJournals.h"
#include "support/ScrambledLines.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

const std::string kOld = ScrambledLines({"/home/ann/old/one.ogg", "/home/ann/old/two.ogg",
                                         "/home/ann/old/three.ogg", "/home/ann/old/four.ogg"});
const std::string kNew = ScrambledLines({"/home/ann/new/first track.ogg", "/home/ann/new/2.ogg"});
// What a kill in the middle of writing the new content over the old leaves.
const std::string kTorn = kNew.substr(0, kNew.size() / 2) + kOld.substr(kNew.size() / 2);
// Where the journal of "music.dtb" must be: hidden, beside it, under one fixed name.
constexpr const char* kJournal = ".music.dtb.tessaryn-journal";

// Holds an exclusive flock on a file from another process, as a running save does.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
            const char state = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &state, 1);
            char ignored = 0;
            (void)!::read(release_[0], &ignored, 1); // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char state = 0;
        locked_ = ::read(ready[0], &state, 1) == 1 && state == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() {
        ::close(release_[1]);
        ::waitpid(pid_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    [[nodiscard]] bool Locked() const noexcept { return locked_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool locked_ = false;
};

void Chown(const std::string& path, uid_t uid) {
    if (::lchown(path.c_str(), uid, static_cast<gid_t>(-1)) != 0) {
        throw std::runtime_error("cannot chown " + path);
    }
}

// What lies beside the database before it is opened.
enum class Journal {
    None,
    HeaderCutShort,
    ContentCutShort,
    HeaderDamaged,
    ContentDamaged,
    Complete,
    CompleteOfAnotherFile,
    UnderTheNameOfItsOtherLink,
    OfAnotherDatabaseBesideIt,
    OfAnotherUser,
    SymbolicLink,
    HeldByARunningSave,
};

struct JournalCase {
    const char* name;
    Journal journal;
    const std::string* before; // the database's content when it is opened
    const std::string* after;  // and once it is open
    bool journalStays;
};

class JournalStates : public testing::TestWithParam<JournalCase> {
protected:
    TempFolder folder_;
    const std::string path_ = folder_.Path("music.dtb");
    const std::string journal_ = folder_.Path(kJournal);
};

TEST_P(JournalStates, OpenLeavesTheExpectedContentAndNoJournal) {
    const JournalCase& c = GetParam();
    if (c.journal == Journal::OfAnotherUser && !RunningAsRoot()) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    WriteBytes(path_, *c.before);
    const std::string complete = JournalOf(path_, kOld, kNew);
    std::vector<std::string> expectedNames{"music.dtb"};
    std::optional<LockHolder> holder;
    switch (c.journal) {
    case Journal::None:
        break;
    case Journal::HeaderCutShort:
        WriteBytes(journal_, complete.substr(0, kJournalHeaderSize / 2));
        break;
    case Journal::ContentCutShort:
        WriteBytes(journal_, complete.substr(0, complete.size() - 1));
        break;
    case Journal::HeaderDamaged: {
        std::string damaged = complete;
        damaged[20] ^= 0x01; // the inode
        WriteBytes(journal_, damaged);
        break;
    }
    case Journal::ContentDamaged: {
        std::string damaged = complete;
        damaged[kJournalHeaderSize + 3] ^= 0x01;
        WriteBytes(journal_, damaged);
        break;
    }
    case Journal::Complete:
        WriteBytes(journal_, complete);
        break;
    case Journal::CompleteOfAnotherFile:
        WriteBytes(folder_.Path("elsewhere.dtb"), kOld);
        WriteBytes(journal_, JournalOf(folder_.Path("elsewhere.dtb"), kOld, kNew));
        expectedNames.push_back("elsewhere.dtb");
        break;
    case Journal::UnderTheNameOfItsOtherLink:
        // Saved through its second name and killed, then opened through this one.
        ASSERT_EQ(::link(path_.c_str(), folder_.Path("other.dtb").c_str()), 0);
        WriteBytes(folder_.Path(".other.dtb.tessaryn-journal"), complete);
        expectedNames.push_back("other.dtb");
        break;
    case Journal::OfAnotherDatabaseBesideIt:
        WriteBytes(folder_.Path("elsewhere.dtb"), kTorn);
        WriteBytes(folder_.Path(".elsewhere.dtb.tessaryn-journal"),
                   JournalOf(folder_.Path("elsewhere.dtb"), kOld, kNew));
        expectedNames.push_back("elsewhere.dtb");
        expectedNames.push_back(".elsewhere.dtb.tessaryn-journal"); // that one's open applies it
        break;
    case Journal::OfAnotherUser:
        WriteBytes(journal_, complete);
        Chown(journal_, UnprivilegedUser().uid);
        break;
    case Journal::SymbolicLink:
        // A complete journal elsewhere, that would give the file the old content if followed.
        WriteBytes(folder_.Path("planted"), complete);
        ASSERT_EQ(::symlink("planted", journal_.c_str()), 0);
        expectedNames.push_back("planted");
        break;
    case Journal::HeldByARunningSave:
        WriteBytes(journal_, complete);
        holder.emplace(journal_);
        ASSERT_TRUE(holder->Locked());
        break;
    }
    if (c.journalStays) {
        expectedNames.push_back(kJournal);
    }
    std::sort(expectedNames.begin(), expectedNames.end());

    EntryBuffer list;
    const Result<std::size_t> loaded = LoadDatabase(path_, list);

    ASSERT_TRUE(loaded) << loaded.Error().Reason();
    EXPECT_TRUE(ReadBytes(path_) == *c.after) << "holds "
                                              << (ReadBytes(path_) == kOld   ? "the old"
                                                  : ReadBytes(path_) == kNew ? "the new"
                                                                             : "a torn")
                                              << " content";
    EXPECT_EQ(folder_.Names(), expectedNames);
    if (c.journal == Journal::OfAnotherDatabaseBesideIt) {
        EXPECT_EQ(ReadBytes(folder_.Path("elsewhere.dtb")), kTorn);
    }
    if (c.journal == Journal::SymbolicLink) {
        EXPECT_EQ(ReadBytes(folder_.Path("planted")), complete); // what it named is untouched
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalStates,
    testing::Values(
        JournalCase{"NoneLeavesEvenATornFileAsItIs", Journal::None, &kTorn, &kTorn, false},
        JournalCase{"HeaderCutShortIsRemoved", Journal::HeaderCutShort, &kTorn, &kTorn, false},
        JournalCase{"ContentCutShortIsRemoved", Journal::ContentCutShort, &kTorn, &kTorn, false},
        JournalCase{"HeaderDamagedIsRemoved", Journal::HeaderDamaged, &kTorn, &kTorn, false},
        JournalCase{"ContentDamagedIsRemoved", Journal::ContentDamaged, &kTorn, &kTorn, false},
        JournalCase{"CompleteGivesATornFileItsOldContent", Journal::Complete, &kTorn, &kOld, false},
        JournalCase{"CompleteKeepsTheNewContentWrittenWhole", Journal::Complete, &kNew, &kNew,
                    false},
        JournalCase{"CompleteBeforeTheFileWasTouched", Journal::Complete, &kOld, &kOld, false},
        JournalCase{"OfAnotherFileIsNotApplied", Journal::CompleteOfAnotherFile, &kTorn, &kTorn,
                    false},
        JournalCase{"UnderTheNameOfItsOtherLinkIsApplied", Journal::UnderTheNameOfItsOtherLink,
                    &kTorn, &kOld, false},
        JournalCase{"OfAnotherDatabaseBesideItIsLeftAlone", Journal::OfAnotherDatabaseBesideIt,
                    &kTorn, &kTorn, false},
        JournalCase{"OfAnotherUserIsLeftAlone", Journal::OfAnotherUser, &kTorn, &kTorn, true},
        JournalCase{"SymbolicLinkIsNotFollowed", Journal::SymbolicLink, &kTorn, &kTorn, false},
        JournalCase{"HeldByARunningSaveIsLeftAlone", Journal::HeldByARunningSave, &kTorn, &kTorn,
                    true}),
    [](const testing::TestParamInfo<JournalCase>& row) { return std::string(row.param.name); });

class KilledInPlaceSave : public testing::Test {
protected:
    // A database with a second hard link, torn by a kill, its complete journal beside it.
    void SetUp() override {
        WriteBytes(path_, kTorn);
        ASSERT_EQ(::link(path_.c_str(), other_.c_str()), 0);
        WriteBytes(folder_.Path(kJournal), JournalOf(path_, kOld, kNew));
    }
    TempFolder folder_;
    const std::string path_ = folder_.Path("music.dtb");
    const std::string other_ = folder_.Path("other.dtb");
};

// A save over it must first finish the killed one: left behind, the journal would later roll
// the file back over what this save wrote.
TEST_F(KilledInPlaceSave, SaveFinishesItFirst) {
    const std::vector<std::string> third{"/home/ann/third.ogg"};
    EntryBuffer list;
    list.Append(third[0]);

    ASSERT_TRUE(SaveDatabase(path_, list));

    EXPECT_EQ(ReadBytes(other_), ScrambledLines(third));
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"music.dtb", "other.dtb"}));
    EntryBuffer loaded;
    ASSERT_TRUE(LoadDatabase(path_, loaded));
    EXPECT_EQ(ReadBytes(path_), ScrambledLines(third));
}

// The old content cannot be put back: the torn file must not load as if whole.
TEST_F(KilledInPlaceSave, OpenFailsWhenTheOldContentCannotBePutBack) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "the files are given to the unprivileged user, which needs root";
    }
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0777), 0);
    for (const std::string& name : folder_.Names()) {
        Chown(folder_.Path(name), UnprivilegedUser().uid);
    }
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);

    const ChildOutcome outcome = RunInChild(
        [&] {
            EntryBuffer list;
            const Result<std::size_t> loaded = LoadDatabase(path_, list);
            return loaded ? std::string("loaded") : loaded.Error().Reason();
        },
        RunAs::Unprivileged);

    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output,
              "An interrupted save of this file could not be undone: Permission denied");
    EXPECT_EQ(ReadBytes(path_), kTorn);
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{kJournal, "music.dtb", "other.dtb"}));
}

// The journal's header, byte for byte: a journal written by one build must be read by the next.
TEST(JournalHeaderBytes, AreLittleEndianAfterTheMagic) {
    JournalHeader header;
    header.device = 0x0102;
    header.inode = 0x030405;
    header.oldLength = 7;
    header.oldHash = 0x1122334455667788;
    header.newLength = 0x100000000;
    header.newHash = 9;
    unsigned char bytes[kJournalHeaderSize];
    EncodeJournalHeader(header, bytes);
    const unsigned char expected[56] = {
        'T', 'S', 'N',  'J',  'R',  'N',  'L',  '1',  0x02, 0x01, 0,    0,    0, 0,
        0,   0,   0x05, 0x04, 0x03, 0,    0,    0,    0,    0,    7,    0,    0, 0,
        0,   0,   0,    0,    0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0, 0,
        0,   0,   1,    0,    0,    0,    9,    0,    0,    0,    0,    0,    0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
    JournalHeader read;
    ASSERT_TRUE(DecodeJournalHeader(bytes, read));
    EXPECT_EQ(read.inode, header.inode);
    EXPECT_EQ(read.oldHash, header.oldHash);
    EXPECT_EQ(read.newLength, header.newLength);
}

// What a sweep finds beside the database, and whether it must go.
struct Planted {
    std::string name;
    bool removed;
};

enum class Entry { Load, Save };

class StaleTemporaries : public testing::TestWithParam<Entry> {
protected:
    TempFolder folder_;
    const std::string path_ = folder_.Path("music.dtb");
};

TEST_P(StaleTemporaries, OnlyUnheldOnesOfThisDatabaseAndUserGo) {
    WriteBytes(path_, kOld);
    const std::vector<Planted> planted{
        {".music.dtb.tessaryn-a1B2c3", true},  // a killed save's
        {".music.dtb.tessaryn-Zz9Yy8", false}, // a running save's (held below)
        {".music.dtb.backup", false},          // the user's own
        {".music.dtb.tessaryn-abc12", false},  // not the pattern: too short
        {".music.dtb.tessaryn-ab_c12", false}, // not the pattern: a letter outside it
        {".other.dtb.tessaryn-a1B2c3", false}, // another database's
        {".music.dtb.tessaryn-n0b0dy", false}, // another user's
        {".music.dtb.tessaryn-Link00", false}, // a symbolic link
        {".music.dtb.tessaryn-Fold3r", false}, // a folder
    };
    for (const Planted& p : planted) {
        if (p.name.ends_with("Link00")) {
            ASSERT_EQ(::symlink("music.dtb", folder_.Path(p.name).c_str()), 0);
        } else if (p.name.ends_with("Fold3r")) {
            ASSERT_EQ(::mkdir(folder_.Path(p.name).c_str(), 0700), 0);
        } else {
            WriteBytes(folder_.Path(p.name), "left");
        }
    }
    const bool otherUser = RunningAsRoot();
    if (otherUser) {
        Chown(folder_.Path(".music.dtb.tessaryn-n0b0dy"), UnprivilegedUser().uid);
    }
    const LockHolder running(folder_.Path(".music.dtb.tessaryn-Zz9Yy8"));
    ASSERT_TRUE(running.Locked());

    EntryBuffer list;
    list.Append("/home/ann/next.ogg");
    switch (GetParam()) {
    case Entry::Load:
        ASSERT_TRUE(LoadDatabase(path_, list));
        break;
    case Entry::Save:
        ASSERT_TRUE(SaveDatabase(path_, list));
        break;
    }

    std::vector<std::string> expected{"music.dtb"};
    for (const Planted& p : planted) {
        const bool removed = p.removed || (!otherUser && p.name.ends_with("n0b0dy"));
        if (!removed) {
            expected.push_back(p.name);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_.Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Entries, StaleTemporaries, testing::Values(Entry::Load, Entry::Save),
                         [](const testing::TestParamInfo<Entry>& row) {
                             return row.param == Entry::Load ? std::string("Load")
                                                             : std::string("Save");
                         });

// A save of the same file running beside the open, in the same program, keeps its temporary.
TEST(RunningSave, ItsTemporaryOutlivesAnOpenOfTheFile) {
    TempFolder folder;
    const std::string path = folder.Path("music.dtb");
    WriteBytes(path, kOld);
    AtomicFile save;
    ASSERT_TRUE(save.Open(path));
    ASSERT_TRUE(save.Write(kNew));

    EntryBuffer list;
    ASSERT_TRUE(LoadDatabase(path, list));

    ASSERT_TRUE(save.Commit()) << "its temporary file was swept while it was saving";
    EXPECT_EQ(ReadBytes(path), kNew);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"music.dtb"});
}

} // namespace
