#include "core/FileReaders.h"

#include "core/Crypt.h"
#include "core/ReadableFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

constexpr std::size_t kChunkSize = 1 << 20;

} // namespace

Result<UniqueFd> OpenRegularFileForReading(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen()) {
        return FileError::FromErrno(path, errno);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return FileError::FromErrno(path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return FileError::FromErrno(path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return FileError::NotRegularFile(path);
    }
    return fd;
}

Result<std::size_t> ReadSome(const UniqueFd& fd, const std::string& path, char* buffer,
                             std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return FileError::FromErrno(path, errno);
        }
    }
}

FileError FieldMissing(const std::string& path) {
    return FileError{path, std::make_error_code(std::errc::no_message_available),
                     "The file holds no field"};
}

FileError LineMissing(const std::string& path) {
    return FileError{path, std::make_error_code(std::errc::no_message_available),
                     "The file holds no line"};
}

FileError TooLongFor(const std::string& path) {
    return FileError{path, std::make_error_code(std::errc::file_too_large),
                     "The file holds more than its text can be"};
}

FileError FileDoesNotEnd(const std::string& path) {
    return FileError{path, std::make_error_code(std::errc::file_too_large),
                     "The file does not end: it gives far more than its size"};
}

namespace {

// Hands the whole file, unscrambled chunk by chunk, to `feed` until it returns false; then, if
// it never did, to `finish`.
Result<void> SplitFile(const std::string& path, std::size_t chunkSize,
                       const std::function<bool(std::string_view)>& feed,
                       const std::function<void()>& finish) {
    auto opened = OpenRegularFileForReading(path);
    if (!opened) {
        return opened.Error();
    }
    const UniqueFd fd = std::move(*opened);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return FileError::FromErrno(path, errno);
    }
    const std::uint64_t limit = static_cast<std::uint64_t>(info.st_size) + kGrowthAllowance;

    // Not zero-filled: every byte used is read from the file first.
    const std::unique_ptr<char[]> chunk(new (std::nothrow) char[chunkSize]);
    if (!chunk) {
        return FileError::FromErrno(path, ENOMEM);
    }
    std::uint64_t total = 0;
    for (;;) {
        const Result<std::size_t> got = ReadSome(fd, path, chunk.get(), chunkSize);
        if (!got) {
            return got.Error();
        }
        if (*got == 0) {
            break;
        }
        total += *got;
        if (total > limit) {
            return FileDoesNotEnd(path);
        }
        CryptInPlace(chunk.get(), *got);
        if (!feed(std::string_view(chunk.get(), *got))) {
            return {};
        }
    }
    finish();
    return {};
}

// Keeps the first line, up to a limit, and stops the reading there.
class FirstLine final : public LinePieces {
public:
    explicit FirstLine(std::size_t limit) : limit_(limit) {}

    bool Piece(std::string_view bytes) override {
        if (bytes.size() > limit_ - line_.size()) {
            tooLong_ = true;
            return false;
        }
        line_.append(bytes);
        return true;
    }
    bool EndOfLine() override {
        ended_ = true;
        return false;
    }

    std::string line_;
    bool ended_ = false;
    bool tooLong_ = false;

private:
    std::size_t limit_;
};

constexpr std::size_t kSmallChunkSize = 16 * 1024;

} // namespace

Result<void> ReadScrambledLines(const std::string& path, LinePieces& lines) {
    LineSplitter splitter;
    return SplitFile(
        path, kChunkSize, [&](std::string_view chunk) { return splitter.Feed(chunk, lines); },
        [&] { splitter.Finish(lines); });
}

Result<void> ReadScrambledLines(const std::string& path, const LineHandler& onLine) {
    LineSplitter splitter;
    return SplitFile(
        path, kChunkSize, [&](std::string_view chunk) { return splitter.Feed(chunk, onLine); },
        [&] { splitter.Finish(onLine); });
}

Result<std::string> ReadFirstLine(const std::string& path, std::size_t limit) {
    try {
        FirstLine first(limit);
        LineSplitter splitter;
        const Result<void> read = SplitFile(
            path, kSmallChunkSize,
            [&](std::string_view chunk) { return splitter.Feed(chunk, first); },
            [&] { splitter.Finish(first); });
        if (!read) {
            return read.Error();
        }
        if (first.tooLong_) {
            return TooLongFor(path);
        }
        if (!first.ended_) {
            return LineMissing(path);
        }
        return std::move(first.line_);
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(path, ENOMEM);
    }
}

Result<std::string> ReadFirstField(const std::string& path, std::size_t limit) {
    auto opened = OpenRegularFileForReading(path);
    if (!opened) {
        return opened.Error();
    }
    const UniqueFd fd = std::move(*opened);
    try {
        // Each byte is looked at once, and no more than the limit is read.
        enum class Part { LeadingSpaces, Plain, Quoted } part = Part::LeadingSpaces;
        std::string field;
        std::vector<char> chunk(std::min(limit + 1, kSmallChunkSize));
        std::size_t seen = 0;
        for (;;) {
            const std::size_t want = std::min(chunk.size(), limit + 1 - seen);
            const Result<std::size_t> got = ReadSome(fd, path, chunk.data(), want);
            if (!got) {
                return got.Error();
            }
            if (*got == 0) {
                if (part == Part::LeadingSpaces) {
                    return FieldMissing(path); // nothing but spaces, or nothing at all
                }
                return field;
            }
            seen += *got;
            std::string_view bytes(chunk.data(), *got);
            if (part == Part::LeadingSpaces) {
                const std::size_t first = bytes.find_first_not_of(' ');
                if (first != std::string_view::npos) {
                    part = bytes[first] == '"' ? Part::Quoted : Part::Plain;
                    bytes.remove_prefix(part == Part::Quoted ? first + 1 : first);
                } else {
                    bytes = {};
                }
            }
            if (part != Part::LeadingSpaces) {
                const std::size_t stop =
                    part == Part::Quoted ? bytes.find('"') : bytes.find_first_of(",\r\n");
                if (stop != std::string_view::npos) {
                    field.append(bytes.substr(0, stop));
                    return field;
                }
                field.append(bytes);
            }
            if (seen > limit) {
                return TooLongFor(path);
            }
        }
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(path, ENOMEM);
    }
}

} // namespace tessaryn
