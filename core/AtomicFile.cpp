#include "core/AtomicFile.h"

#include "core/FileIdentity.h"
#include "core/InPlaceWrite.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

constexpr std::size_t kBorrowedNameLength = 64;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

mode_t CurrentUmask() noexcept {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside the file. It borrows only the start of the file's name: the whole of a
// name near the system's length limit would leave no room for the dot and the random suffix.
std::string PatternBeside(const std::string& path, std::string_view tag) {
    return FolderOf(path) + "/." + NameOf(path).substr(0, kBorrowedNameLength) + std::string(tag) +
           ".XXXXXX";
}

bool SameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where the open file lies, as the system knows it: the kernel's own answer for a descriptor we
// opened, not the text of any link. Empty when it cannot be told for sure.
std::string RealLocation(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink(self.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() || buffer[0] != '/') {
        return {};
    }
    std::string location(buffer.data(), static_cast<std::size_t>(length));
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0 || ::lstat(location.c_str(), &named) != 0 ||
        !SameFile(open, named)) {
        return {}; // moved, removed or replaced since it was opened
    }
    return location;
}

// The temporary file's descriptor must be open for reading too: an in-place write copies from it.
UniqueFd MakeTemporary(std::string& name) {
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    UniqueFd fd(::mkostemp(buffer.data(), O_CLOEXEC));
    name = buffer.data();
    return fd;
}

} // namespace

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() noexcept {
    if (!temporary_.empty()) {
        fd_.Close();
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    existing_.Close();
}

// Opens the file at path, following links as the system does, for the identity and the old
// content an in-place write needs; `create` makes the file a dangling link names.
Result<void> AtomicFile::OpenExisting(const std::string& path, bool create, mode_t& mode) {
    const int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    existing_ = UniqueFd(::open(path.c_str(), O_RDWR | flags, 0666));
    if (!existing_.IsOpen() && errno == EACCES) {
        // Writable but not readable: it can still be replaced, only not written in place.
        existing_ = UniqueFd(::open(path.c_str(), O_WRONLY | flags, 0666));
    }
    if (!existing_.IsOpen()) {
        return FileError::FromErrno(path, errno);
    }
    struct stat info {};
    if (::fstat(existing_.Get(), &info) != 0) {
        return FileError::FromErrno(path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return FileError::NotRegularFile(path);
    }
    target_ = RealLocation(existing_.Get());
    if (target_.empty()) {
        return FileError{path, std::make_error_code(std::errc::no_such_file_or_directory),
                         "Where the file lies cannot be told"};
    }
    mode = info.st_mode & 07777;
    return {};
}

Result<void> AtomicFile::Open(const std::string& path, Links links) {
    Discard();
    path_ = path;
    target_ = path;
    if (path.empty()) {
        return FileError::FromErrno(path, ENOENT);
    }

    mode_t mode = 0666 & ~CurrentUmask();
    struct stat info {};
    // Looked at before opening, so a device or a FIFO is never opened at all.
    const int looked =
        links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (looked == 0) {
        if (S_ISDIR(info.st_mode)) {
            return FileError::FromErrno(path, EISDIR);
        }
        if (links == Links::Replace && S_ISLNK(info.st_mode)) {
            // Not ours: the link itself is replaced and whatever it names stays as it is.
        } else if (!S_ISREG(info.st_mode)) {
            return FileError::NotRegularFile(path);
        } else if ((info.st_mode & kAnyWrite) == 0) {
            // Read-only for everyone: left alone even by root, who could write it anyway.
            return FileError::FromErrno(path, EACCES);
        } else if (links == Links::Follow) {
            if (auto opened = OpenExisting(path, false, mode); !opened) {
                return opened;
            }
        } else {
            UniqueFd probe(
                ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
            if (!probe.IsOpen()) {
                return FileError::FromErrno(path, errno);
            }
            mode = info.st_mode & 07777;
        }
    } else if (errno != ENOENT) {
        return FileError::FromErrno(path, errno);
    } else if (links == Links::Follow && ::lstat(path.c_str(), &info) == 0 &&
               S_ISLNK(info.st_mode)) {
        // A link to a file that does not exist yet: the system creates it where the link
        // leads, if it lets this user follow the link at all.
        if (auto opened = OpenExisting(path, true, mode); !opened) {
            return opened;
        }
    }

    temporary_ = PatternBeside(target_, "");
    fd_ = MakeTemporary(temporary_);
    if (!fd_.IsOpen()) {
        const int error = errno;
        temporary_.clear();
        existing_.Close();
        return FileError::FromErrno(path, error);
    }
    if (::fchmod(fd_.Get(), mode) != 0) {
        const int error = errno;
        Discard();
        return FileError::FromErrno(path, error);
    }
    return {};
}

Result<void> AtomicFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_.Get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            Discard();
            return FileError::FromErrno(path_, error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The new content is whole in the temporary file. It takes the old file's place when that keeps
// everything the old file was; otherwise it is written over the old file in place.
Result<void> AtomicFile::CommitOverExisting() {
    struct stat info {};
    struct stat named {};
    if (::fstat(existing_.Get(), &info) != 0) {
        const int error = errno;
        Discard();
        return FileError::FromErrno(path_, error);
    }
    bool replace = info.st_nlink <= 1 && ::lstat(target_.c_str(), &named) == 0 &&
                   SameFile(info, named) && CopyIdentity(existing_.Get(), fd_.Get());
    if (replace) {
        int error = ::fsync(fd_.Get()) == 0 ? 0 : errno;
        if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
            error = errno;
        }
        if (error == 0) {
            temporary_.clear();
            existing_.Close();
            UniqueFd folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.IsOpen()) {
                ::fsync(folder.Get());
            }
            return {};
        }
        // A file mounted on its own place cannot be renamed over; anything else is a failure.
        if (error != EBUSY && error != EXDEV) {
            Discard();
            return FileError::FromErrno(path_, error);
        }
    }
    Result<void> written = OverwriteInPlace(path_, existing_.Get(), fd_.Get(), FolderOf(target_),
                                            PatternBeside(target_, ".old"));
    Discard();
    return written;
}

Result<void> AtomicFile::Commit(Durability durability) {
    if (temporary_.empty()) {
        return FileError::FromErrno(path_, EBADF);
    }
    const bool flush = durability == Durability::FlushToDisk;
    if (existing_.IsOpen()) {
        return CommitOverExisting();
    }
    int error = !flush || ::fsync(fd_.Get()) == 0 ? 0 : errno;
    if (const int closeError = fd_.Close(); error == 0) {
        error = closeError;
    }
    if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        Discard();
        return FileError::FromErrno(path_, error);
    }
    temporary_.clear();
    if (!flush) {
        return {};
    }
    // Make the rename itself durable; the file is already whole, so a failure here loses nothing.
    UniqueFd folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen()) {
        ::fsync(folder.Get());
    }
    return {};
}

Result<void> AtomicFile::WriteWhole(const std::string& path, std::string_view bytes,
                                    Durability durability, Links links) {
    AtomicFile file;
    if (auto opened = file.Open(path, links); !opened) {
        return opened;
    }
    if (auto written = file.Write(bytes); !written) {
        return written;
    }
    return file.Commit(durability);
}

} // namespace tessaryn
