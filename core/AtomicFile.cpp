#include "core/AtomicFile.h"

#include "core/FileIdentity.h"
#include "core/FileLocation.h"
#include "core/InPlaceWrite.h"
#include "core/LateCloser.h"
#include "core/LockedTemporary.h"
#include "core/ReleasedCache.h"
#include "core/SaveRecovery.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tessaryn {

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

mode_t CurrentUmask() noexcept {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() noexcept {
    if (!temporary_.empty()) {
        // Removed before it is closed, while its lock still shows that its save is running.
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    fd_.Close();
    releasing_.Wait();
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

    // A save of this file that was cut short is finished first, so that its journal is never
    // left to roll back over what this save writes.
    if (auto recovered =
            RecoverInterruptedSave(path, existing_.IsOpen() ? existing_.Get() : -1, target_);
        !recovered) {
        existing_.Close();
        return recovered;
    }

    Result<LockedTemporary> created = CreateLockedTemporary(target_);
    if (!created) {
        existing_.Close();
        return FileError::FromErrno(path, created.Error().code.value());
    }
    fd_ = std::move(created->fd);
    temporary_ = std::move(created->path);
    if (::fchmod(fd_.Get(), mode) != 0) {
        const int error = errno;
        Discard();
        return FileError::FromErrno(path, error);
    }
    struct stat opened {};
    if (existing_.IsOpen() && ::fstat(existing_.Get(), &opened) == 0 && opened.st_nlink <= 1) {
        // Most likely replaced by the new content: its cached pages go while that is written.
        // A file of more names keeps them, for the journal of its old content.
        releasing_.Start(existing_.Get());
    }
    return {};
}

Result<void> AtomicFile::Write(std::string_view bytes) {
    bool waitedForCloses = false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_.Get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if ((errno == ENOSPC || errno == EDQUOT) && !waitedForCloses) {
                // Files replaced by earlier saves may still hold their blocks until their last
                // close, which another thread does: their space counts for this one.
                waitedForCloses = true;
                LateCloser::Drain();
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
    releasing_.Wait(); // its thread holds the old file's descriptor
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
            FlushFolder(FolderOf(target_));
            // The last descriptor of the old file: its close frees all the file's blocks, which
            // the new content does not wait for. Handed over once the new name is on disk.
            LateCloser::Close(std::move(existing_));
            return {};
        }
        // A file mounted on its own place cannot be renamed over; anything else is a failure.
        if (error != EBUSY && error != EXDEV) {
            Discard();
            return FileError::FromErrno(path_, error);
        }
    }
    Result<void> written = OverwriteInPlace(path_, existing_.Get(), fd_.Get(), target_);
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
    // Closed before the rename, for the file systems that write on close; a second descriptor
    // keeps the lock until the temporary file has its final name.
    const UniqueFd lock(::dup(fd_.Get()));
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
    FlushFolder(FolderOf(target_));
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
