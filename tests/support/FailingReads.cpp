#include "support/FailingReads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The file is known by its device and inode, so every descriptor of it fails alike.
std::atomic<bool> gArmed{false};
std::atomic<dev_t> gDevice{0};
std::atomic<ino_t> gInode{0};
std::atomic<std::uint64_t> gOffset{0};
std::atomic<int> gFailures{0};

// How many of `size` bytes a read of `fd` may give before the failing offset, or -1 when it
// fails at once; `size` when the descriptor is another file's.
ssize_t Allowed(int fd, std::size_t size) {
    struct stat info {};
    if (!gArmed || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != gDevice ||
        info.st_ino != gInode) {
        return static_cast<ssize_t>(size);
    }
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        return static_cast<ssize_t>(size);
    }
    const auto position = static_cast<std::uint64_t>(at);
    if (position >= gOffset) {
        return -1;
    }
    return static_cast<ssize_t>(std::min<std::uint64_t>(size, gOffset - position));
}

} // namespace

// Every read in the process comes here; the system call itself is made directly.
extern "C" ssize_t read(int fd, void* buffer, std::size_t size) {
    const ssize_t allowed = Allowed(fd, size);
    if (allowed < 0) {
        ++gFailures;
        errno = EIO;
        return -1;
    }
    return ::syscall(SYS_read, fd, buffer, static_cast<std::size_t>(allowed));
}

namespace tessaryn::test {

FailingReads::FailingReads(const std::string& path, std::uint64_t offset) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return;
    }
    gDevice = info.st_dev;
    gInode = info.st_ino;
    gOffset = offset;
    gFailures = 0;
    gArmed = true;
    armed_ = true;
}

FailingReads::~FailingReads() {
    gArmed = false;
}

int FailingReads::Failures() noexcept {
    return gFailures;
}

} // namespace tessaryn::test
