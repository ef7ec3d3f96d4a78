#include "core/InPlaceWrite.h"

#include "core/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// Writes all of `from` over the start of `to`, cuts `to` to that length and flushes it.
// Returns 0 or the errno of the first failure.
int CopyOver(int from, int to, char* buffer) noexcept {
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(from, buffer, kCopyChunk, at);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t written =
                ::pwrite(to, buffer + done, static_cast<std::size_t>(got - done), at + done);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            done += written;
        }
        at += got;
    }
    if (::ftruncate(to, at) != 0 || ::fsync(to) != 0) {
        return errno;
    }
    return 0;
}

void FlushFolder(const std::string& folder) noexcept {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen()) {
        ::fsync(fd.Get());
    }
}

} // namespace

Result<void> OverwriteInPlace(const std::string& path, int target, int source,
                              const std::string& folder, const std::string& backupPattern) {
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyChunk]);
    if (!buffer) {
        return FileError::FromErrno(path, ENOMEM);
    }
    std::vector<char> name(backupPattern.begin(), backupPattern.end());
    name.push_back('\0');
    UniqueFd backup(::mkostemp(name.data(), O_CLOEXEC));
    if (!backup.IsOpen()) {
        return FileError::FromErrno(path, errno);
    }
    // The copy's name must be on disk before the file is touched, or a crash could lose both.
    if (const int error = CopyOver(target, backup.Get(), buffer.get()); error != 0) {
        ::unlink(name.data());
        return FileError::FromErrno(path, error);
    }
    FlushFolder(folder);

    if (const int error = CopyOver(source, target, buffer.get()); error != 0) {
        if (CopyOver(backup.Get(), target, buffer.get()) == 0) {
            ::unlink(name.data());
        }
        return FileError::FromErrno(path, error);
    }
    ::unlink(name.data());
    FlushFolder(folder);
    return {};
}

} // namespace tessaryn
