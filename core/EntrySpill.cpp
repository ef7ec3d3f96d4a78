#include "core/EntrySpill.h"

#include "core/Crypt.h"
#include "core/FileCloser.h"
#include "core/LateCloser.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

// Each chunk is written as its part, its number of entries and of bytes, then where each entry
// ends, then the bytes, scrambled.
struct Header {
    std::uint64_t part;
    std::uint64_t count;
    std::uint64_t bytes;
};

// Scrambled and written a piece at a time: the copy is all the memory a write takes beside the
// entries, and a stop is seen between two pieces. An undo waits for the stop on the window's
// thread; a chunk from a load can be 32 MB, a piece is written in well under a millisecond.
constexpr std::size_t kWritePiece = std::size_t{256} << 10;

bool Stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Writes `size` bytes a piece at a time, each scrambled into `scrambled` first where that is
// given, unless `stop` turns true.
Result<void> WriteAll(int fd, const char* data, std::size_t size, off_t& at,
                      const std::string& folder, const std::atomic<bool>* stop = nullptr,
                      char* scrambled = nullptr) {
    while (size > 0) {
        if (Stopped(stop)) {
            return FileError::FromErrno(folder, ECANCELED);
        }
        const std::size_t piece = std::min(size, kWritePiece);
        if (scrambled != nullptr) {
            CryptCopy(data, piece, scrambled);
        }
        const ssize_t wrote = ::pwrite(fd, scrambled != nullptr ? scrambled : data, piece, at);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FileError::FromErrno(folder, errno);
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
        at += wrote;
    }
    return {};
}

Result<void> ReadAll(int fd, char* data, std::size_t size, off_t& at, const std::string& folder) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return FileError::FromErrno(folder, got < 0 ? errno : EIO);
        }
        data += got;
        size -= static_cast<std::size_t>(got);
        at += got;
    }
    return {};
}

// Every missing folder on the way is made for its user alone; the last one must be the user's
// own and shut to everyone else, or it is made so.
Result<void> MakeOwnFolder(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return FileError::FromErrno(part, errno);
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return FileError::FromErrno(folder, errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return FileError::FromErrno(folder, ENOTDIR);
    }
    if (info.st_uid != ::geteuid()) {
        return FileError::FromErrno(folder, EPERM);
    }
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return FileError::FromErrno(folder, errno);
    }
    return {};
}

// Where the file system cannot make a file without a name, one with a name is made and
// unlinked at once.
UniqueFd OpenUnnamed(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
    if (fd.IsOpen() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    std::string name = folder + "/.tessaryn-undo-XXXXXX";
    fd = UniqueFd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.IsOpen()) {
        ::unlink(name.c_str());
    }
    return fd;
}

} // namespace

Result<EntrySpill> EntrySpill::Create(const std::string& folder, std::size_t bytes,
                                      FileCloser* closer) {
    if (auto made = MakeOwnFolder(folder); !made) {
        return made.Error();
    }
    UniqueFd fd = OpenUnnamed(folder);
    if (!fd.IsOpen()) {
        return FileError::FromErrno(folder, errno);
    }
    struct statvfs disk {};
    if (::fstatvfs(fd.Get(), &disk) != 0) {
        return FileError::FromErrno(folder, errno);
    }
    const auto room = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    if (room / 2 < bytes) {
        return FileError::FromErrno(folder, ENOSPC);
    }
    return EntrySpill(std::move(fd), folder, closer);
}

EntrySpill::~EntrySpill() {
    if (fd_.IsOpen()) {
        if (closer_ != nullptr) {
            closer_->Hand(std::move(fd_));
        } else {
            LateCloser::Close(std::move(fd_));
        }
    }
}

Result<void> EntrySpill::Append(std::size_t part, const ChunkedEntries& entries,
                                const std::atomic<bool>* stop) {
    std::vector<char> scrambled(kWritePiece);
    for (std::size_t each = 0; each < entries.ChunkCount(); ++each) {
        const EntryChunk& chunk = entries.ChunkAt(each);
        const std::string_view bytes = chunk.AllBytes();
        const Header header{part, chunk.Count(), bytes.size()};
        static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
        Result<void> wrote = WriteAll(fd_.Get(), reinterpret_cast<const char*>(&header),
                                      sizeof(header), written_, folder_, stop);
        if (wrote) {
            wrote = WriteAll(fd_.Get(), reinterpret_cast<const char*>(chunk.Ends().data()),
                             chunk.Count() * sizeof(std::size_t), written_, folder_, stop);
        }
        if (wrote) {
            wrote = WriteAll(fd_.Get(), bytes.data(), bytes.size(), written_, folder_, stop,
                             scrambled.data());
        }
        if (!wrote) {
            return wrote;
        }
    }
    return {};
}

Result<std::optional<EntrySpill::Piece>> EntrySpill::ReadNext() {
    if (read_ >= written_) {
        return std::optional<Piece>();
    }
    const off_t start = read_;
    Header header{};
    if (auto got =
            ReadAll(fd_.Get(), reinterpret_cast<char*>(&header), sizeof(header), read_, folder_);
        !got) {
        return got.Error();
    }
    // What this process wrote, unless the file was changed under it.
    const auto left = static_cast<std::uint64_t>(written_ - read_);
    if (header.count > left / sizeof(std::size_t) ||
        header.bytes > left - header.count * sizeof(std::size_t)) {
        return FileError::FromErrno(folder_, EIO);
    }
    std::vector<std::size_t> ends(header.count);
    EntryChunk::Storage bytes(header.bytes, '\0');
    Result<void> got = ReadAll(fd_.Get(), reinterpret_cast<char*>(ends.data()),
                               ends.size() * sizeof(std::size_t), read_, folder_);
    if (got) {
        got = ReadAll(fd_.Get(), bytes.data(), bytes.size(), read_, folder_);
    }
    if (!got) {
        return got.Error();
    }
    const bool rising = std::is_sorted(ends.begin(), ends.end()) &&
                        (ends.empty() ? bytes.empty() : ends.back() == bytes.size());
    if (!rising) {
        return FileError::FromErrno(folder_, EIO);
    }
    // The room the chunk took on the disk goes as it is read: all at once at the close, the
    // room of a file of gigabytes took the window's thread tens of milliseconds to give back.
    // Where the file system cannot punch holes, it goes at the close.
    ::fallocate(fd_.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, start, read_ - start);
    CryptInPlace(bytes.data(), bytes.size());
    return std::optional<Piece>(Piece{static_cast<std::size_t>(header.part),
                                      EntryChunk::FromParts(std::move(bytes), std::move(ends))});
}

} // namespace tessaryn
