/*
 * Small files are written to a temporary folder and loaded with LoadDatabase, and the tests
 * compare the entries appended, the count returned and, on failure, the path and error code. The
 * file's bytes are given scrambled, the expected entries in plain. Loads that might block, or that
 * need fewer rights, run in a forked child that sends back one string for the parent to compare.
 * The loads into RecordingList stay in the test's own process, so that its counters and the number
 * of open descriptors can be checked afterwards.
 */
#include "core/Database.h"

#include "core/Crypt.h"
#include "core/EntryBuffer.h"
#include "support/CaseName.h"
#include "support/ChildProcess.h"
#include "support/LineData.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {
namespace {

using test::ScrambledLine;

// Adds no line end, so a row can leave its last line open or put a bare carriage return or line
// feed behind the text.
std::string S(const std::string& plain) {
    return Crypt(plain);
}

// A list that records how the loader uses it and refuses entries once it is "full".
class RecordingList final : public EntryList {
public:
    // The default limit is the largest size_t, so a list made without an argument refuses nothing
    // in practice.
    explicit RecordingList(
        std::size_t acceptBeforeFailing = std::numeric_limits<std::size_t>::max())
        : accept_(acceptBeforeFailing) {}

    void Append(std::string_view entry) override {
        // The limit is on the total held, entries a test put in beforehand included. The throw
        // comes before the insertion, so a refused entry leaves the list as it was.
        if (entries.size() >= accept_) {
            throw std::bad_alloc();
        }
        // Copies the bytes, so the record does not depend on the caller's buffer staying alive.
        entries.emplace_back(entry);
    }
    std::size_t Count() const override { return entries.size(); }
    std::string_view EntryAt(std::size_t index) const override { return entries.at(index); }
    void BeginAppending() override { ++begun; }
    void EndAppending() override { ++ended; }

    std::vector<std::string> entries;
    int begun = 0;
    int ended = 0;

private:
    std::size_t accept_;
};

// The iterator's own descriptor on /proc/self/fd is counted too. That adds the same to each call,
// so only the comparison of two counts means anything, not the number itself.
std::size_t OpenFileCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

class DatabaseLoad : public testing::Test {
protected:
    // Each call uses the same file name, so a test can have only one database at a time.
    std::string Database(const std::string& bytes) {
        const std::string path = folder_.Path("list.dtb");
        test::WriteBytes(path, bytes);
        return path;
    }

    // gtest builds a new fixture for each test, so no folder object is shared between tests or
    // table rows.
    test::TempFolder folder_;
};

struct LoadCase {
    const char* name;
    // As stored on disk: the text is scrambled, the line ends are not.
    std::string bytes;
    std::vector<std::string> entries;

    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

// DatabaseLoad is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DatabaseLoadCase : public DatabaseLoad, public testing::WithParamInterface<LoadCase> {};

TEST_P(DatabaseLoadCase, AppendsTheNonBlankLines) {
    const LoadCase& c = GetParam();
    EntryBuffer list;
    const Result<std::size_t> appended = LoadDatabase(Database(c.bytes), list);
    // Must stop the test here, because the count is read from the result below.
    ASSERT_TRUE(appended) << appended.Error().Reason();
    EXPECT_EQ(list.ToVector(), c.entries);
    EXPECT_EQ(*appended, c.entries.size());
}

// Line ends are looked for in the stored bytes. A bare 0x0A does not end a line and unscrambles to
// 10 + 128 = 0x8A inside the entry, while a bare 0x0D does end one. The expected "\x8A" and "b"
// are separate literals because b would otherwise be read as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Files, DatabaseLoadCase,
    testing::Values(
        LoadCase{"ZeroBytes", "", {}}, LoadCase{"OneEmptyLine", "\r\n", {}},
        LoadCase{"BlankAndSpaceOnlyLines",
                 "\r\n\r\n" + ScrambledLine(" ") + ScrambledLine("    ") + S("  "),
                 {}},
        LoadCase{"BlanksBetweenEntries",
                 ScrambledLine("a") + "\r\n" + ScrambledLine("  ") + ScrambledLine("b"),
                 {"a", "b"}},
        LoadCase{"EntriesUntrimmed", ScrambledLine("  a ") + ScrambledLine(" b"), {"  a ", " b"}},
        // Only the space counts as blank; a tab or a zero byte is an entry.
        LoadCase{"OtherWhitespaceIsText",
                 ScrambledLine("\t") + ScrambledLine(std::string(1, '\0')),
                 {"\t", std::string(1, '\0')}},
        LoadCase{"LastLineWithoutLineEnd", ScrambledLine("/a") + S("/b"), {"/a", "/b"}},
        LoadCase{"LoneLineFeedStaysInEntry",
                 S("/a") + "\n" + ScrambledLine("b"),
                 {"/a\x8A"
                  "b"}},
        LoadCase{"LoneCarriageReturnSplits", S("/a") + "\r" + ScrambledLine("/b"), {"/a", "/b"}},
        LoadCase{"AllBytesButLineEnds",
                 ScrambledLine("\x01\x7F\x80\xFF\xA0\xAC\xA2"),
                 {"\x01\x7F\x80\xFF\xA0\xAC\xA2"}}),
    test::CaseName());

// Databases written before carriage returns were doubled, whose entry ends in 0x8D: "klíč"
// (6B 6C C3 AD C4 8D) or "x卍" (78 E5 8D 8D), each followed by "b". Older readers listed
// "kl\xC3\xAD\xC4" or "x\xE5", then "b"; this one merges the first and keeps one 0x8D of the
// second.
INSTANTIATE_TEST_SUITE_P(OlderWriters, DatabaseLoadCase,
                         testing::Values(LoadCase{"EntryEndingIn8DTakesInTheNext",
                                                  "\xEB\xEC\x43\x2D\x44\x0D\x0D\x0A\xE2\x0D\x0A",
                                                  {"\x6B\x6C\xC3\xAD\xC4\x8D\x8A\x62"}},
                                         LoadCase{"EntryEndingIn8D8DKeepsOne",
                                                  "\xF8\x65\x0D\x0D\x0D\x0A\xE2\x0D\x0A",
                                                  {"\x78\xE5\x8D", "\x62"}}),
                         test::CaseName());

TEST_F(DatabaseLoad, AppendsAfterExistingItems) {
    EntryBuffer list{"/kept/1", "/kept/2"};
    // The returned count covers this load only: 2, although the list then holds 4.
    const Result<std::size_t> appended =
        LoadDatabase(Database(ScrambledLine("/new/1") + ScrambledLine("/new/2")), list);
    ASSERT_TRUE(appended);
    EXPECT_EQ(*appended, 2u);
    EXPECT_EQ(list.ToVector(),
              (std::vector<std::string>{"/kept/1", "/kept/2", "/new/1", "/new/2"}));
}

struct FailureCase {
    const char* name;
    // A function and not a ready path, because the folder exists only once the test's fixture
    // does.
    std::string (*make)(const test::TempFolder& folder); // returns the path to load
    std::errc reason;

    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class DatabaseLoadFailure : public DatabaseLoad, public testing::WithParamInterface<FailureCase> {};

// The window shows the message, so it must name the file and say why; the list is left as it
// was. The load runs in a child with a watchdog, so a reader that blocks fails instead of hanging.
TEST_P(DatabaseLoadFailure, ReportsThePathAndTheReason) {
    const FailureCase& c = GetParam();
    // Made before the fork, so parent and child use the same path and the expected message can be
    // built from it.
    const std::string path = c.make(folder_);
    const test::ChildOutcome outcome = test::RunInChild([&] {
        ::alarm(30);
        EntryBuffer list{"/kept"};
        const Result<std::size_t> appended = LoadDatabase(path, list);
        if (appended) {
            return std::string("loaded");
        }
        // A count of 1 shows that only "/kept" is there. Reason() is checked just for not being
        // empty; its wording is not fixed here.
        return test::Describe(appended) + " | " + std::to_string(list.Count()) + " | " +
               (appended.Error().Reason().empty() ? "no reason" : "reason");
    });
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, test::Describe(path, c.reason) + " | 1 | reason");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DatabaseLoadFailure,
    testing::Values(FailureCase{"MissingFile",
                                [](const test::TempFolder& f) { return f.Path("none.dtb"); },
                                std::errc::no_such_file_or_directory},
                    FailureCase{"EmptyPath", [](const test::TempFolder&) { return std::string(); },
                                std::errc::no_such_file_or_directory},
                    FailureCase{"Folder",
                                [](const test::TempFolder& f) {
                                    const std::string path = f.Path("folder.dtb");
                                    ::mkdir(path.c_str(), 0700);
                                    return path;
                                },
                                std::errc::is_a_directory},
                    FailureCase{"ParentIsAFile",
                                [](const test::TempFolder& f) {
                                    // A regular file where the path needs a folder makes the
                                    // lookup fail with "not a directory" instead of "no such
                                    // file".
                                    test::WriteBytes(f.Path("file"), "x");
                                    return f.Path("file/list.dtb");
                                },
                                std::errc::not_a_directory},
                    FailureCase{"Fifo",
                                [](const test::TempFolder& f) {
                                    // Nothing opens the other end of this pipe, so a plain
                                    // blocking open for reading would wait until the alarm ends
                                    // the child.
                                    const std::string path = f.Path("pipe.dtb");
                                    ::mkfifo(path.c_str(), 0600);
                                    return path;
                                },
                                std::errc::invalid_argument}),
    test::CaseName());

// Root reads every file, so the load is made as an unprivileged user.
TEST_F(DatabaseLoad, UnreadableFileIsReportedAsUnprivilegedUser) {
    const std::string path = Database(ScrambledLine("/secret"));
    // Write permission for the owner alone: reading is refused to the owner as well, which matters
    // when the tests do not run as root and the child keeps the caller's user.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    // The other user must be able to pass through the folder, or the same error could come from
    // the folder and not from the file.
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);
    const test::ChildOutcome outcome = test::RunInChild(
        [&] {
            EntryBuffer list;
            return test::Describe(LoadDatabase(path, list)) + " | " + std::to_string(list.Count());
        },
        test::RunAs::Unprivileged);
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, test::Describe(path, std::errc::permission_denied) + " | 0");
}

TEST_F(DatabaseLoad, RefusedEntryStopsTheLoadAndKeepsWhatCameBefore) {
    std::string bytes;
    for (int i = 0; i < 10; ++i) {
        bytes += ScrambledLine("/entry/" + std::to_string(i));
    }
    const std::string path = Database(bytes);
    const std::size_t filesOpenBefore = OpenFileCount();

    // With "/kept" already in, four more fit: "/entry/0" to "/entry/3" bring the size to 5, and
    // "/entry/4" is refused.
    RecordingList list(5);
    list.entries = {"/kept"}; // counts towards the five the list accepts
    const Result<std::size_t> appended = LoadDatabase(path, list);

    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.Error().path, path);
    // The list's std::bad_alloc must come back as a failed result and not escape from
    // LoadDatabase.
    EXPECT_EQ(appended.Error().code, std::errc::not_enough_memory);
    EXPECT_EQ(list.entries,
              (std::vector<std::string>{"/kept", "/entry/0", "/entry/1", "/entry/2", "/entry/3"}));
    EXPECT_EQ(list.begun, 1);
    // The end call is due even when an append throws, so a list is not left in its appending
    // state.
    EXPECT_EQ(list.ended, 1);
    // The failed load must not leave its file open.
    EXPECT_EQ(OpenFileCount(), filesOpenBefore);
}

TEST_F(DatabaseLoad, AppendsAreBracketedOnceAndNoFileStaysOpen) {
    const std::string path = Database(ScrambledLine("/a") + ScrambledLine("/b"));
    const std::size_t filesOpenBefore = OpenFileCount();
    RecordingList list;
    ASSERT_TRUE(LoadDatabase(path, list));
    EXPECT_EQ(list.entries, (std::vector<std::string>{"/a", "/b"}));
    // One pair for the whole load, not one for each of the two entries.
    EXPECT_EQ(list.begun, 1);
    EXPECT_EQ(list.ended, 1);
    EXPECT_EQ(OpenFileCount(), filesOpenBefore);
}

} // namespace
} // namespace tessaryn
