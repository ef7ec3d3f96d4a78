#include "core/SaveJournal.h"

#include "core/ContentHash.h"
#include "core/FileCopy.h"
#include "core/FileLocation.h"
#include "core/SaveNames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

constexpr std::string_view kMagic = "TSNJRNL1";
constexpr std::size_t kHashedHeader = kJournalHeaderSize - 8;
constexpr int kOpenAttempts = 4;

void PutNumber(unsigned char* at, std::uint64_t value) noexcept {
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

std::uint64_t GetNumber(const unsigned char* at) noexcept {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

std::string_view AsText(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

int WriteAll(int fd, const unsigned char* bytes, std::size_t size, off_t at) noexcept {
    for (std::size_t done = 0; done < size;) {
        const ssize_t written =
            ::pwrite(fd, bytes + done, size - done, at + static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// Gives `from` the name `to` unless something has that name already, on file systems with and
// without a rename that refuses to replace.
int MoveWithoutReplacing(const std::string& from, const std::string& to) noexcept {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) {
        return errno;
    }
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The journal under its name, opened and locked: only a regular file of this user that no
// running save holds. A symbolic link under the name is removed.
UniqueFd OpenIdleJournal(int folder, const std::string& name, bool ownName) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        UniqueFd journal(::openat(folder, name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat named {};
        if (!journal.IsOpen()) {
            if (ownName && errno == ELOOP &&
                ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(named.st_mode)) {
                ::unlinkat(folder, name.c_str(), 0); // planted: no save of ours makes a link
            }
            return {};
        }
        struct stat opened {};
        if (::fstat(journal.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_uid != ::geteuid()) {
            return {};
        }
        if (::flock(journal.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            return {}; // its save is still running
        }
        // The save may have ended and removed it between the open and the lock.
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named)) {
            return journal;
        }
    }
    return {};
}

// Whether the journal is whole: its header checks out and its content is the old content.
bool ReadCompleteJournal(int journal, char* buffer, JournalHeader& header) {
    unsigned char bytes[kJournalHeaderSize];
    struct stat info {};
    if (::pread(journal, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes) ||
        !DecodeJournalHeader(bytes, header) || ::fstat(journal, &info) != 0 ||
        static_cast<std::uint64_t>(info.st_size) != kJournalHeaderSize + header.oldLength) {
        return false;
    }
    ContentHash content;
    return HashFrom(journal, kJournalHeaderSize, buffer, content) == 0 &&
           content.Length() == header.oldLength && content.Value() == header.oldHash;
}

bool Holds(int fd, std::uint64_t length, std::uint64_t hash, char* buffer) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != length) {
        return false;
    }
    ContentHash content;
    return HashFrom(fd, 0, buffer, content) == 0 && content.Length() == length &&
           content.Value() == hash;
}

// The database open for writing: the descriptor itself, or the same file opened anew.
UniqueFd OpenForWriting(int database, int& fd) {
    const int mode = ::fcntl(database, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY) {
        fd = database;
        return {};
    }
    const std::string self = "/proc/self/fd/" + std::to_string(database);
    UniqueFd reopened(::open(self.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat was {};
    struct stat now {};
    if (!reopened.IsOpen() || ::fstat(database, &was) != 0 || ::fstat(reopened.Get(), &now) != 0 ||
        !SameFile(was, now)) {
        fd = -1;
        return {};
    }
    fd = reopened.Get();
    return reopened;
}

struct JournalSite {
    int folder;
    const std::string& folderPath;
    int database;
    const std::string& path;
};

// Applies the journal under `name` when it is this file's. The journal under the file's own name
// goes whatever it holds, once it is idle: no other file's save uses that name. One under another
// name is another file's unless its header names this file, and is then left as it is.
Result<void> ApplyJournal(const JournalSite& site, const std::string& name, bool ownName) {
    const UniqueFd journal = OpenIdleJournal(site.folder, name, ownName);
    if (!journal.IsOpen()) {
        return {};
    }
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
    if (!buffer) {
        return FileError::FromErrno(site.path, ENOMEM);
    }
    const auto discard = [&]() -> Result<void> {
        ::unlinkat(site.folder, name.c_str(), 0);
        FlushFolder(site.folderPath);
        return {};
    };

    JournalHeader header;
    struct stat info {};
    if (!ReadCompleteJournal(journal.Get(), buffer.get(), header)) {
        return ownName ? discard() : Result<void>{}; // cut short before the file was touched
    }
    if (::fstat(site.database, &info) != 0) {
        return FileError::FromErrno(site.path, errno);
    }
    if (header.device != static_cast<std::uint64_t>(info.st_dev) ||
        header.inode != static_cast<std::uint64_t>(info.st_ino)) {
        // Under its own name: another file has taken the name since, so it is no one's.
        return ownName ? discard() : Result<void>{};
    }
    if (Holds(site.database, header.newLength, header.newHash, buffer.get()) ||
        Holds(site.database, header.oldLength, header.oldHash, buffer.get())) {
        return discard(); // one version is whole already
    }
    int writable = -1;
    const UniqueFd reopened = OpenForWriting(site.database, writable);
    int error = writable < 0 ? EACCES : 0;
    if (error == 0) {
        error = CopyOver(journal.Get(), kJournalHeaderSize, writable, buffer.get());
    }
    if (error != 0) {
        return FileError{site.path, std::error_code(error, std::generic_category()),
                         "An interrupted save of this file could not be undone: " +
                             std::generic_category().message(error)};
    }
    return discard();
}

} // namespace

void EncodeJournalHeader(const JournalHeader& header, unsigned char (&bytes)[kJournalHeaderSize]) {
    std::memcpy(bytes, kMagic.data(), kMagic.size());
    PutNumber(bytes + 8, header.device);
    PutNumber(bytes + 16, header.inode);
    PutNumber(bytes + 24, header.oldLength);
    PutNumber(bytes + 32, header.oldHash);
    PutNumber(bytes + 40, header.newLength);
    PutNumber(bytes + 48, header.newHash);
    PutNumber(bytes + kHashedHeader, ContentHash::Of(AsText(bytes, kHashedHeader)));
}

bool DecodeJournalHeader(const unsigned char (&bytes)[kJournalHeaderSize], JournalHeader& header) {
    if (AsText(bytes, kMagic.size()) != kMagic ||
        GetNumber(bytes + kHashedHeader) != ContentHash::Of(AsText(bytes, kHashedHeader))) {
        return false;
    }
    header.device = GetNumber(bytes + 8);
    header.inode = GetNumber(bytes + 16);
    header.oldLength = GetNumber(bytes + 24);
    header.oldHash = GetNumber(bytes + 32);
    header.newLength = GetNumber(bytes + 40);
    header.newHash = GetNumber(bytes + 48);
    return true;
}

Result<LockedTemporary> WriteJournal(const std::string& path, int target, int source,
                                     const std::string& location, char* buffer) {
    struct stat info {};
    if (::fstat(target, &info) != 0) {
        return FileError::FromErrno(path, errno);
    }
    Result<LockedTemporary> created = CreateLockedTemporary(location);
    if (!created) {
        return FileError::FromErrno(path, created.Error().code.value());
    }
    LockedTemporary journal = std::move(*created);
    const auto fail = [&](int error) -> Result<LockedTemporary> {
        ::unlink(journal.path.c_str());
        return FileError::FromErrno(path, error);
    };

    JournalHeader header;
    header.device = static_cast<std::uint64_t>(info.st_dev);
    header.inode = static_cast<std::uint64_t>(info.st_ino);
    ContentHash old;
    if (const int error = CopyBytes(target, 0, journal.fd.Get(), kJournalHeaderSize, buffer, &old,
                                    header.oldLength);
        error != 0) {
        return fail(error);
    }
    header.oldHash = old.Value();
    ContentHash next;
    if (const int error = HashFrom(source, 0, buffer, next); error != 0) {
        return fail(error);
    }
    header.newLength = next.Length();
    header.newHash = next.Value();

    unsigned char bytes[kJournalHeaderSize];
    EncodeJournalHeader(header, bytes);
    if (const int error = WriteAll(journal.fd.Get(), bytes, sizeof bytes, 0); error != 0) {
        return fail(error);
    }
    if (::fsync(journal.fd.Get()) != 0) {
        return fail(errno);
    }
    const std::string folder = FolderOf(location);
    const std::string named = folder + "/" + JournalName(NameOf(location));
    if (const int error = MoveWithoutReplacing(journal.path, named); error != 0) {
        if (error == EEXIST) {
            ::unlink(journal.path.c_str());
            return FileError{path, std::make_error_code(std::errc::file_exists),
                             "Another save of this file is under way"};
        }
        return fail(error);
    }
    journal.path = named;
    // The journal's name must be on disk before the file is touched.
    FlushFolder(folder);
    return journal;
}

Result<void> RollBackInterruptedSave(const std::string& path, int database,
                                     const std::string& location,
                                     const std::vector<std::string>& journals) {
    const std::string folderPath = FolderOf(location);
    const std::string name = JournalName(NameOf(location));
    UniqueFd folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        return {};
    }
    const JournalSite site{folder.Get(), folderPath, database, path};
    if (auto applied = ApplyJournal(site, name, true); !applied) {
        return applied;
    }
    // A file with a second hard link in this folder may have been saved through that name.
    for (const std::string& other : journals) {
        if (other == name) {
            continue;
        }
        if (auto applied = ApplyJournal(site, other, false); !applied) {
            return applied;
        }
    }
    return {};
}

} // namespace tessaryn
