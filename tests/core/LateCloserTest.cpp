#include "core/LateCloser.h"
#include "core/AtomicFile.h"

#include "support/StuckClose.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessaryn {
namespace {

// How many of this process's descriptors refer to the file with this identity.
int DescriptorsOf(const struct stat& file) {
    int found = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) {
        ADD_FAILURE() << "cannot list /proc/self/fd";
        return -1;
    }
    const int own = ::dirfd(fds);
    while (const dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        struct stat info {};
        if (entry->d_name[0] != '.' && fd != own && ::fstat(fd, &info) == 0 &&
            info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
            ++found;
        }
    }
    ::closedir(fds);
    return found;
}

// A save back over a file leaves the old file's last descriptor to the closer, which closes it
// after the save has returned: the save never waits for the old file's blocks to be freed, and
// nothing keeps the old file once the closer has done its work.
TEST(LateCloserTest, ReplacedFileIsClosedAfterTheSaveAndOnlyThen) {
    test::TempFolder folder;
    const std::string path = folder.Path("list.dtb");
    ASSERT_TRUE(AtomicFile::WriteWhole(path, std::string(1 << 20, 'o')));
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);

    test::StuckClose stuck;
    ASSERT_TRUE(stuck.Ready());
    LateCloser::Close(stuck.Sending());

    ASSERT_TRUE(AtomicFile::WriteWhole(path, "new\r\n"));
    EXPECT_EQ(test::ReadBytes(path), "new\r\n");
    EXPECT_EQ(DescriptorsOf(old), 1) << "the save closed the file it replaced itself";

    stuck.Release();
    LateCloser::Drain();
    EXPECT_EQ(DescriptorsOf(old), 0) << "the replaced file was never closed";
}

// Whatever is handed over is closed, however many come at once and from however many threads.
TEST(LateCloserTest, EveryDescriptorHandedOverIsClosed) {
    test::TempFolder folder;
    const std::string path = folder.Path("many.dat");
    test::WriteBytes(path, "x");
    struct stat file {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&path] {
            for (int i = 0; i < 50; ++i) {
                LateCloser::Close(UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    LateCloser::Drain();
    EXPECT_EQ(DescriptorsOf(file), 0);
}

} // namespace
} // namespace tessaryn
