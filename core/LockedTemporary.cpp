#include "core/LockedTemporary.h"

#include "core/FileLocation.h"
#include "core/SaveNames.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

constexpr int kNameAttempts = 100;

std::string RandomLetters() {
    static thread_local std::mt19937_64 random{[] {
        try {
            return std::random_device{}();
        } catch (...) {
            return static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr));
        }
    }()};
    std::uniform_int_distribution<std::size_t> pick(0, kTemporaryLetters.size() - 1);
    std::string letters(kTemporaryRandomLength, 'x');
    for (char& letter : letters) {
        letter = kTemporaryLetters[pick(random)];
    }
    return letters;
}

// Where the system can make a file without a name, it is locked before it gets one, so no sweep
// can ever see it unlocked. Gives an empty result where that is not to be had.
std::optional<LockedTemporary> CreateUnnamedFirst(const std::string& folder,
                                                  const std::string& prefix) {
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd.IsOpen() || ::flock(fd.Get(), LOCK_EX) != 0) {
        return std::nullopt;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = prefix + RandomLetters();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return LockedTemporary{std::move(fd), std::move(path)};
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return std::nullopt;
}

} // namespace

Result<LockedTemporary> CreateLockedTemporary(const std::string& location) {
    const std::string folder = FolderOf(location);
    const std::string prefix = folder + "/" + TemporaryPrefix(NameOf(location));
    if (auto unnamed = CreateUnnamedFirst(folder, prefix)) {
        return std::move(*unnamed);
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = prefix + RandomLetters();
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.IsOpen()) {
            if (errno == EEXIST) {
                continue;
            }
            return FileError::FromErrno(location, errno);
        }
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            // A sweep took it in the moment between its creation and the lock, and removes it.
            continue;
        }
        // Taken, or a file system without locks, where no sweep can take it either.
        return LockedTemporary{std::move(fd), std::move(path)};
    }
    return FileError::FromErrno(location, EEXIST);
}

void RemoveStaleTemporaries(const std::string& location,
                            const std::vector<std::string>& candidates) noexcept {
    try {
        if (candidates.empty()) {
            return;
        }
        UniqueFd folder(::open(FolderOf(location).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.IsOpen()) {
            return;
        }
        bool removed = false;
        for (const std::string& candidate : candidates) {
            constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            UniqueFd file(::openat(folder.Get(), candidate.c_str(), O_RDONLY | kFlags));
            if (!file.IsOpen() && errno == EACCES) {
                // The temporary of a file only its owner may write, not read.
                file = UniqueFd(::openat(folder.Get(), candidate.c_str(), O_WRONLY | kFlags));
            }
            struct stat opened {};
            struct stat named {};
            if (!file.IsOpen() || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
                opened.st_uid != ::geteuid() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
                continue; // not ours, or its save is still running
            }
            // Still the file that was locked, not one a new save has since put under that name.
            if (::fstatat(folder.Get(), candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(opened, named) && ::unlinkat(folder.Get(), candidate.c_str(), 0) == 0) {
                removed = true;
            }
        }
        if (removed) {
            ::fsync(folder.Get());
        }
    } catch (...) {
        // Out of memory: the leftovers wait for the next open.
    }
}

} // namespace tessaryn
