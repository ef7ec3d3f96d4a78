#include "support/FailingReads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file is known by its device and inode, so every descriptor of it fails alike.
std::atomic<bool> gArmed{false};
std::atomic<dev_t> gDevice{0};
std::atomic<ino_t> gInode{0};
std::atomic<std::uint64_t> gOffset{0};
std::atomic<int> gFailures{0};

bool IsTheFile(int fd) {
    struct stat info {};
    return gArmed && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == gDevice &&
           info.st_ino == gInode;
}

// How many of `size` bytes a read of `fd` at `at` may give before the failing offset, or -1
// when it fails at once; `size` when the descriptor is another file's.
ssize_t Allowed(int fd, std::size_t size, off_t at) {
    if (!IsTheFile(fd) || at < 0) {
        return static_cast<ssize_t>(size);
    }
    const auto position = static_cast<std::uint64_t>(at);
    if (position >= gOffset) {
        return -1;
    }
    return static_cast<ssize_t>(std::min<std::uint64_t>(size, gOffset - position));
}

using ReadFunction = ssize_t (*)(int, void*, std::size_t);
using PositionalReadFunction = ssize_t (*)(int, void*, std::size_t, off_t);

// The reads this one stands in front of: a sanitizer's, which still sees every read, or the C
// library's.
ReadFunction NextRead() {
    static const auto next = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    return next;
}

PositionalReadFunction NextPositionalRead(const char* name) {
    return reinterpret_cast<PositionalReadFunction>(::dlsym(RTLD_NEXT, name));
}

ssize_t ReadAt(PositionalReadFunction next, int fd, void* buffer, std::size_t size, off_t at) {
    const ssize_t allowed = Allowed(fd, size, at);
    if (allowed < 0) {
        ++gFailures;
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, static_cast<std::size_t>(allowed), at);
}

} // namespace

// Every read in the process comes here.
extern "C" ssize_t read(int fd, void* buffer, std::size_t size) {
    const ssize_t allowed =
        IsTheFile(fd) ? Allowed(fd, size, ::lseek(fd, 0, SEEK_CUR)) : static_cast<ssize_t>(size);
    if (allowed < 0) {
        ++gFailures;
        errno = EIO;
        return -1;
    }
    return NextRead()(fd, buffer, static_cast<std::size_t>(allowed));
}

// A load by regions reads with pread(2), from many threads at once; the offset is its own.
extern "C" ssize_t pread(int fd, void* buffer, std::size_t size, off_t at) {
    static const PositionalReadFunction next = NextPositionalRead("pread");
    return ReadAt(next, fd, buffer, size, at);
}

extern "C" ssize_t pread64(int fd, void* buffer, std::size_t size, off_t at) {
    static const PositionalReadFunction next = NextPositionalRead("pread64");
    return ReadAt(next, fd, buffer, size, at);
}

namespace {

void Arm(const char* path, std::uint64_t offset) {
    struct stat info {};
    if (::stat(path, &info) != 0) {
        return;
    }
    gDevice = info.st_dev;
    gInode = info.st_ino;
    gOffset = offset;
    gFailures = 0;
    gArmed = true;
}

// Preloaded into the program itself (LD_PRELOAD), for the tests that run it whole:
// TESSARYN_FAILING_READS="<offset>:<path>" arms it for the run.
[[gnu::constructor]] void ArmFromEnvironment() {
    const char* setting = std::getenv("TESSARYN_FAILING_READS");
    if (setting == nullptr) {
        return;
    }
    char* end = nullptr;
    const unsigned long long offset = std::strtoull(setting, &end, 10);
    if (end != nullptr && *end == ':') {
        Arm(end + 1, offset);
    }
}

} // namespace

namespace tessaryn::test {

FailingReads::FailingReads(const std::string& path, std::uint64_t offset) {
    Arm(path.c_str(), offset);
    armed_ = gArmed;
}

FailingReads::~FailingReads() {
    gArmed = false;
}

int FailingReads::Failures() noexcept {
    return gFailures;
}

} // namespace tessaryn::test
