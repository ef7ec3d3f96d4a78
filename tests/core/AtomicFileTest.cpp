#include "core/AtomicFile.h"

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace tessaryn {
namespace {

class AtomicFileTest : public testing::Test {
protected:
    test::TempFolder folder_;
    const std::string path_ = folder_.Path("Cmd.dat");
};

TEST_F(AtomicFileTest, WriteWholeGivesExactlyTheBytes) {
    for (const std::string& bytes : {std::string("abc\r\n"), std::string(),
                                     std::string("\0\xFF", 2), std::string(3'000'000, '\x8D')}) {
        ASSERT_TRUE(AtomicFile::WriteWhole(path_, bytes));
        EXPECT_TRUE(test::ReadBytes(path_) == bytes) << bytes.size() << " bytes";
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"Cmd.dat"});
    }
}

TEST_F(AtomicFileTest, PiecesWrittenInTurnArriveInOrder) {
    AtomicFile file;
    ASSERT_TRUE(file.Open(path_));
    ASSERT_TRUE(file.Write("one,"));
    ASSERT_TRUE(file.Write(""));
    ASSERT_TRUE(file.Write("two"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(test::ReadBytes(path_), "one,two");
}

// A save given up before it is committed must leave the old content and no temporary file.
TEST_F(AtomicFileTest, UncommittedWriteIsDiscarded) {
    test::WriteBytes(path_, "old");
    {
        AtomicFile file;
        ASSERT_TRUE(file.Open(path_));
        ASSERT_TRUE(file.Write("new content"));
    }
    EXPECT_EQ(test::ReadBytes(path_), "old");
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"Cmd.dat"});
}

TEST_F(AtomicFileTest, ReopeningDiscardsTheFirstTemporaryFile) {
    AtomicFile file;
    ASSERT_TRUE(file.Open(folder_.Path("first.dat")));
    ASSERT_TRUE(file.Write("first"));
    ASSERT_TRUE(file.Open(path_));
    ASSERT_TRUE(file.Write("second"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(test::ReadBytes(path_), "second");
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"Cmd.dat"});
}

TEST_F(AtomicFileTest, CommitWithoutOpenFails) {
    AtomicFile file;
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
}

// Root could create the temporary file anywhere; the check is made as an unprivileged user in
// a folder that user may read but not write (the folder's owner, when not run as root).
TEST_F(AtomicFileTest, ReadOnlyFolderRefusesAsUnprivilegedUser) {
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0555), 0);
    const test::ChildOutcome outcome =
        test::RunInChild([&] { return test::Describe(AtomicFile::WriteWhole(path_, "x\r\n")); },
                         test::RunAs::Unprivileged);
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, test::Describe(path_, std::errc::permission_denied));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
}

} // namespace
} // namespace tessaryn
