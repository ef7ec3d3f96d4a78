// Preloaded into the program by the end-to-end tests (LD_PRELOAD): reads of one file take a
// given time each, as from a slow disk or a network share, so that a load runs for long enough
// to be watched and pressed at whatever this machine's speed. Every other file reads as before.
// TESSARYN_SLOW_READS="<microseconds per read>:<path>" arms it for the run. A read is one of a
// megabyte; the positional reads of a load by regions, from many threads, take one at a time,
// each as long as its share of a megabyte, as a disk that serves one request at a time does.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> gArmed{false};
std::atomic<dev_t> gDevice{0};
std::atomic<ino_t> gInode{0};
std::atomic<long> gMicroseconds{0};

bool IsTheFile(int fd) {
    struct stat info {};
    return gArmed && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == gDevice &&
           info.st_ino == gInode;
}

using ReadFunction = ssize_t (*)(int, void*, std::size_t);

ReadFunction NextRead() {
    static const auto next = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    return next;
}

using PositionalReadFunction = ssize_t (*)(int, void*, std::size_t, off_t);

PositionalReadFunction NextPositionalRead(const char* name) {
    return reinterpret_cast<PositionalReadFunction>(::dlsym(RTLD_NEXT, name));
}

void Pause(long microseconds) {
    timespec pause{microseconds / 1'000'000, (microseconds % 1'000'000) * 1000};
    while (::nanosleep(&pause, &pause) != 0) {
    }
}

ssize_t SlowReadAt(PositionalReadFunction next, int fd, void* buffer, std::size_t size, off_t at) {
    if (IsTheFile(fd)) {
        static std::mutex disk;
        const std::lock_guard one(disk);
        constexpr long kMegabyte = 1 << 20;
        Pause(
            std::max(1L, gMicroseconds * static_cast<long>(std::min<std::size_t>(size, kMegabyte)) /
                             kMegabyte));
    }
    return next(fd, buffer, size, at);
}

[[gnu::constructor]] void ArmFromEnvironment() {
    const char* setting = std::getenv("TESSARYN_SLOW_READS");
    if (setting == nullptr) {
        return;
    }
    char* end = nullptr;
    const long microseconds = std::strtol(setting, &end, 10);
    struct stat info {};
    if (end == nullptr || *end != ':' || microseconds <= 0 || ::stat(end + 1, &info) != 0) {
        return;
    }
    gDevice = info.st_dev;
    gInode = info.st_ino;
    gMicroseconds = microseconds;
    gArmed = true;
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t size) {
    if (IsTheFile(fd)) {
        Pause(gMicroseconds);
    }
    return NextRead()(fd, buffer, size);
}

extern "C" ssize_t pread(int fd, void* buffer, std::size_t size, off_t at) {
    static const PositionalReadFunction next = NextPositionalRead("pread");
    return SlowReadAt(next, fd, buffer, size, at);
}

extern "C" ssize_t pread64(int fd, void* buffer, std::size_t size, off_t at) {
    static const PositionalReadFunction next = NextPositionalRead("pread64");
    return SlowReadAt(next, fd, buffer, size, at);
}
