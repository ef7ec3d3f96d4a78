/*
 * Thin wrappers over mkdir, unlink and stat that turn a failed call into a FileError made from the
 * path and errno, and keep nothing between calls.
 */
#include "core/FileOps.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaryn {

Result<void> CreateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        return FileError::FromErrno(path, errno);
    }
    return {};
}

Result<void> DeleteFile(const std::string& path) {
    if (path.empty()) {
        return FileError::FromErrno(path, ENOENT);
    }
    if (::unlink(path.c_str()) != 0) {
        return FileError::FromErrno(path, errno);
    }
    return {};
}

Result<void> CheckExists(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        // For an empty path stat is never called, so errno would still hold some earlier call's
        // value; ENOENT is given by hand.
        return FileError::FromErrno(path, path.empty() ? ENOENT : errno);
    }
    return {};
}

Result<std::uint64_t> FileSizeOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return FileError::FromErrno(path, path.empty() ? ENOENT : errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return FileError::FromErrno(path, EISDIR);
    }
    // Past this check st_size is a count of content bytes, which it need not be for a device.
    if (!S_ISREG(info.st_mode)) {
        return FileError::NotRegularFile(path);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

} // namespace tessaryn
