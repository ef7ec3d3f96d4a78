/*
 * Splits paths as plain text, and asks the system where an open file lies and whether two stat
 * results mean one file.
 */
#include "core/FileLocation.h"

#include "core/UniqueFd.h"

#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For "/a" the slash is at 0 and the text before it is empty, so the root is named outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string RealLocation(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink(self.c_str(), buffer.data(), buffer.size());
    // readlink cuts a long target without an error, so a result that fills the buffer may be
    // incomplete and is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() || buffer[0] != '/') {
        return {};
    }
    std::string location(buffer.data(), static_cast<std::size_t>(length));
    struct stat open {};
    struct stat named {};
    // lstat, not stat: a symbolic link now standing at that name must not pass for the file it
    // leads to.
    if (::fstat(fd, &open) != 0 || ::lstat(location.c_str(), &named) != 0 ||
        !SameFile(open, named)) {
        return {}; // moved, removed or replaced since it was opened
    }
    return location;
}

void FlushFolder(const std::string& folder) noexcept {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen()) {
        ::fsync(fd.Get());
    }
}

} // namespace tessaryn
