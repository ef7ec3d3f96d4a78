#include "core/AtomicFile.h"

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// How many pages of the file at `path` the system holds in memory.
std::size_t CachedPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) {
        ADD_FAILURE() << "cannot look at " << path;
        if (fd >= 0) {
            ::close(fd);
        }
        return 0;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    std::size_t cached = 0;
    if (mapped == MAP_FAILED || ::mincore(mapped, size, resident.data()) != 0) {
        ADD_FAILURE() << "cannot tell which pages of " << path << " are cached";
    } else {
        for (const unsigned char pageState : resident) {
            cached += pageState & 1U;
        }
    }
    if (mapped != MAP_FAILED) {
        ::munmap(mapped, size);
    }
    return cached;
}

// A file written, flushed and read back, so that all of it lies clean in the page cache.
void WriteCached(const std::string& path, const std::string& bytes) {
    test::WriteBytes(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
    ASSERT_EQ(test::ReadBytes(path), bytes);
}

bool CachedPagesCanBeDropped(const std::string& path) {
    WriteCached(path, std::string(1 << 20, 'x'));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool dropped =
        fd >= 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && CachedPages(path) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    ::unlink(path.c_str());
    return dropped;
}

// A save that replaces a large file lets go of the old content's cached pages while it writes
// the new content, so the new content is written into their memory rather than into memory the
// system must first reclaim from others. A file with a second name keeps them until the commit:
// its old content is read again for the journal of a write in place.
class ReplacedFileCacheTest : public AtomicFileTest, public testing::WithParamInterface<bool> {};

TEST_P(ReplacedFileCacheTest, OldPagesGoWhileTheNewContentIsWrittenUnlessTheFileHasMoreNames) {
    if (!CachedPagesCanBeDropped(folder_.Path("probe"))) {
        GTEST_SKIP() << "this file system keeps cached pages however it is asked";
    }
    const bool secondName = GetParam();
    const std::string path = folder_.Path("Large.dtb");
    const std::string old(8 << 20, 'o');
    WriteCached(path, old);
    if (secondName) {
        ASSERT_EQ(::link(path.c_str(), folder_.Path("Other.dtb").c_str()), 0);
    }
    ASSERT_GT(CachedPages(path), 0U);

    AtomicFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("new content"));
    // Dropping takes a moment on the save's side: a file that keeps its pages is given the
    // time a dropped one took at most, many times over.
    const auto start = std::chrono::steady_clock::now();
    const auto waited = [&] { return std::chrono::steady_clock::now() - start; };
    std::size_t cached = CachedPages(path);
    while (secondName ? waited() < std::chrono::milliseconds(500)
                      : cached != 0 && waited() < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cached = CachedPages(path);
    }
    if (secondName) {
        EXPECT_GT(cached, 0U) << "the old content of a file of two names was dropped";
    } else {
        EXPECT_EQ(cached, 0U) << "the replaced file's pages stayed cached while it was written";
    }
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(test::ReadBytes(path), "new content");
}

INSTANTIATE_TEST_SUITE_P(Names, ReplacedFileCacheTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& name) {
                             return name.param ? "SecondName" : "OneName";
                         });

} // namespace
} // namespace tessaryn
