/*
 * Runs CreateFolder, DeleteFile and FileSizeOf against real files, folders, a link and a pipe,
 * then checks both the returned result and, where it matters, what is left on disk. Failing calls
 * come from tables that pair a path with the expected errc, and each must report the path exactly
 * as it was given, the empty one included. The create and delete tests compare path and reason as
 * one text, while the size tests look at the error's fields directly.
 */
#include "core/FileOps.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace tessaryn {
namespace {

// Folding path and reason into one string lets a single EXPECT_EQ check both and print both on a
// mismatch. Error() is read only when the result holds a failure.
std::string DescribeFailure(const Result<void>& result) {
    return result ? "ok" : result.Error().path + ": " + result.Error().code.message();
}

// Must stay in the same form as DescribeFailure. The reason is worded by the generic category, so
// the texts match only if the result's code words that error the same way.
std::string Expected(const std::string& path, std::errc reason) {
    return path + ": " + std::make_error_code(reason).message();
}

// GoogleTest builds a new fixture for each test, so tests can reuse names such as "folder" without
// meeting each other's files.
class FileOps : public testing::Test {
protected:
    test::TempFolder folder_;
};

TEST_F(FileOps, CreateFolderMakesOneFolder) {
    const std::string path = folder_.Path("Databases");
    EXPECT_EQ(DescribeFailure(CreateFolder(path)), "ok");
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(FileOps, CreateFolderFailures) {
    test::WriteBytes(folder_.Path("file"), "x");
    ASSERT_EQ(::mkdir(folder_.Path("existing").c_str(), 0755), 0);
    test::WriteBytes(folder_.Path("existing/keep"), "k");
    const struct {
        std::string path;
        std::errc reason;
    } cases[] = {
        {folder_.Path("existing"), std::errc::file_exists},
        {folder_.Path("file"), std::errc::file_exists},
        {folder_.Path("missing/Databases"), std::errc::no_such_file_or_directory},
        {folder_.Path("file/Databases"), std::errc::not_a_directory},
        {"", std::errc::no_such_file_or_directory},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeFailure(CreateFolder(c.path)), Expected(c.path, c.reason));
    }
    // An existing folder is left with what it holds.
    EXPECT_EQ(test::ReadBytes(folder_.Path("existing/keep")), "k");
    // No failed call may leave anything behind, such as a newly made "missing" parent.
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"existing", "file"}));
}

TEST_F(FileOps, DeleteFileRemovesAFile) {
    const std::string path = folder_.Path("list.dtb");
    test::WriteBytes(path, "x");
    EXPECT_EQ(DescribeFailure(DeleteFile(path)), "ok");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FileOps, DeleteFileRemovesALinkNotItsTarget) {
    const std::string target = folder_.Path("real.dtb");
    const std::string link = folder_.Path("link.dtb");
    test::WriteBytes(target, "keep");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(DescribeFailure(DeleteFile(link)), "ok");
    // is_symlink looks at the link itself; exists would follow it and so judge the target instead.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::ReadBytes(target), "keep");
}

TEST_F(FileOps, DeleteFileFailures) {
    const std::string folder = folder_.Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const struct {
        std::string path;
        std::errc reason;
    } cases[] = {
        {folder, std::errc::is_a_directory},
        {folder_.Path("missing.dtb"), std::errc::no_such_file_or_directory},
        {"", std::errc::no_such_file_or_directory},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeFailure(DeleteFile(c.path)), Expected(c.path, c.reason));
    }
    // The folder is empty, so a delete that also takes empty folders would have removed it.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(FileOps, FileSizeOfIsTheExactSize) {
    const struct {
        const char* name;
        std::uint64_t size;
    } cases[] = {
        {"empty", 0},
        {"small", 3},
        // Past 4 GiB, so a 32-bit size would wrap; the file is sparse and costs no disk.
        {"huge", (std::uint64_t{5} << 30) + 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.Path(c.name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length without writing data. The huge case is 5368709137 bytes, which cut to 32
        // bits would read as 1073741841.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0);
        ::close(fd);
        const auto size = FileSizeOf(path);
        ASSERT_TRUE(size) << size.Error().Reason();
        EXPECT_EQ(*size, c.size);
    }
}

TEST_F(FileOps, FileSizeOfRefusesAllButRegularFiles) {
    const std::string folder = folder_.Path("folder");
    const std::string fifo = folder_.Path("pipe");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // Nothing ever opens the other end, so a plain blocking open of this pipe for reading would
    // hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::errc reason;
    } cases[] = {
        {folder, std::errc::is_a_directory},
        {fifo, std::errc::invalid_argument},
        {folder_.Path("missing"), std::errc::no_such_file_or_directory},
        {"", std::errc::no_such_file_or_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto size = FileSizeOf(c.path);
        ASSERT_FALSE(size);
        const FileError& error = size.Error();
        EXPECT_EQ(error.path, c.path);
        // Comparing with an errc goes by equivalence, so the code may belong to another category
        // than the generic one.
        EXPECT_EQ(error.code, c.reason);
        EXPECT_FALSE(error.Reason().empty());
    }
}

} // namespace
} // namespace tessaryn
