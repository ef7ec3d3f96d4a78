#include "core/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

constexpr std::size_t kBorrowedNameLength = 64;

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

// Follows a chain of symbolic links at the end of the path, so the link stays a link.
std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(current, error);
        if (error) {
            return current;
        }
        current = link.is_absolute() ? link.string() : FolderOf(current) + "/" + link.string();
    }
    return current;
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
}

Result<void> AtomicFile::Open(const std::string& path) {
    Discard();
    path_ = path;
    if (path.empty()) {
        return FileError::FromErrno(path, ENOENT);
    }
    target_ = ResolveLinks(path);

    mode_t mode = 0666 & ~CurrentUmask();
    struct stat info {};
    if (::stat(target_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return FileError::FromErrno(path, EISDIR);
        }
        if (!S_ISREG(info.st_mode)) {
            return FileError::NotRegularFile(path);
        }
        // Renaming would replace a file we may not write; ask the file itself first.
        UniqueFd probe(::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!probe.IsOpen()) {
            return FileError::FromErrno(path, errno);
        }
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return FileError::FromErrno(path, errno);
    }

    // The temporary name borrows only the start of the target's name: the whole of a name near
    // the system's length limit would leave no room for the dot and the random suffix.
    std::string pattern =
        FolderOf(target_) + "/." + NameOf(target_).substr(0, kBorrowedNameLength) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = UniqueFd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd_.IsOpen()) {
        return FileError::FromErrno(path, errno);
    }
    temporary_ = name.data();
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

Result<void> AtomicFile::Commit(Durability durability) {
    if (temporary_.empty()) {
        return FileError::FromErrno(path_, EBADF);
    }
    const bool flush = durability == Durability::FlushToDisk;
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
                                    Durability durability) {
    AtomicFile file;
    if (auto opened = file.Open(path); !opened) {
        return opened;
    }
    if (auto written = file.Write(bytes); !written) {
        return written;
    }
    return file.Commit(durability);
}

} // namespace tessaryn
