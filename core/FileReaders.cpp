/*
 * Turns the bytes of a file, or of another source, into lines or into one leading field. For
 * lines, SplitFile opens a path and wraps it as a ByteSource, and FeedChunks passes unscrambled
 * chunks to a LineSplitter until the receiver says stop or the source gives nothing more.
 * ReadFirstLine takes the same path with a FirstLine as receiver, which stops the reading early.
 * ReadFirstField goes through the source's bytes itself and leaves them scrambled. Failures travel
 * back as a FileError in the Result.
 */
#include "core/FileReaders.h"

#include "core/Crypt.h"
#include "core/ReadAhead.h"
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

Result<UniqueFd> OpenRegularFileForReading(const std::string& path, std::uint64_t* size) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang before its type could
    // be checked below. O_NOCTTY keeps a terminal at this path from becoming the process's
    // controlling terminal.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen()) {
        return FileError::FromErrno(path, errno);
    }
    struct stat info {};
    // Asked of the descriptor and not of the path, so type and size belong to the file that was
    // opened even if the path has come to name another one since.
    if (::fstat(fd.Get(), &info) != 0) {
        return FileError::FromErrno(path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return FileError::FromErrno(path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return FileError::NotRegularFile(path);
    }
    if (size != nullptr) {
        *size = static_cast<std::uint64_t>(info.st_size);
    }
    return fd;
}

Result<std::size_t> ReadSome(const UniqueFd& fd, const std::string& path, char* buffer,
                             std::size_t size) {
    // Only a read interrupted by a signal is tried again. A short read is handed on as it is, so
    // callers must loop, and 0 means the end of the file.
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

// Carries the same error code as TooLongFor(), so only the text tells the two apart;
// FieldMissing() and LineMissing() share a code in the same way.
FileError FileDoesNotEnd(const std::string& path) {
    return FileError{path, std::make_error_code(std::errc::file_too_large),
                     "The file does not end: it gives far more than its size"};
}

namespace {

constexpr std::size_t kSmallChunkSize = 16 * 1024;
// From this size on a file is read on a thread of its own while its lines are split; below it
// a thread costs more than it saves.
constexpr std::uint64_t kReadAheadFrom = std::uint64_t{8} << 20;

// Hands each chunk `next` gives to `feed` until it returns false; then, if it never did and
// `next` reached the end without failing, calls `finish`.
Result<void> FeedChunks(const std::function<Result<std::string_view>()>& next,
                        const std::function<bool(std::string_view)>& feed,
                        const std::function<void()>& finish) {
    for (;;) {
        const Result<std::string_view> chunk = next();
        if (!chunk) {
            return chunk.Error();
        }
        // An empty chunk means the end, so `next` must not give one while bytes are still to come.
        if (chunk->empty()) {
            break;
        }
        // Stopping early is a success, but `finish` is skipped: it would end a last line for a
        // receiver that wants no more.
        if (!feed(*chunk)) {
            return {};
        }
    }
    finish();
    return {};
}

// Hands the bytes of a source, unscrambled chunk by chunk, to `feed` until it returns false;
// then, if it never did, to `finish`.
Result<void> SplitSource(const ByteSource& source, std::size_t chunkSize, const std::string& name,
                         const std::function<bool(std::string_view)>& feed,
                         const std::function<void()>& finish) {
    // Not zero-filled: every byte used is read from the source first.
    const std::unique_ptr<char[]> chunk(new (std::nothrow) char[chunkSize]);
    if (!chunk) {
        return FileError::FromErrno(name, ENOMEM);
    }
    return FeedChunks(
        [&]() -> Result<std::string_view> {
            const Result<std::size_t> got = source(chunk.get(), chunkSize);
            if (!got) {
                return got.Error();
            }
            // Only the bytes just read are unscrambled, since the rest of the buffer was never
            // filled. The view points into that buffer, which the next read overwrites, so `feed`
            // must copy what it wants to keep.
            CryptInPlace(chunk.get(), *got);
            return std::string_view(chunk.get(), *got);
        },
        feed, finish);
}

// The same over a file. A small file is read in a chunk of about its size: a state file of a
// few bytes needs no megabyte to be read.
Result<void> SplitFile(const std::string& path, std::size_t chunkSize,
                       const std::function<bool(std::string_view)>& feed,
                       const std::function<void()>& finish) {
    std::uint64_t size = 0;
    auto opened = OpenRegularFileForReading(path, &size);
    if (!opened) {
        return opened.Error();
    }
    const UniqueFd fd = std::move(*opened);
    // A file that says 0 bytes may thus give up to 64 MiB; the read that takes the total past that
    // fails, and its bytes are not handed on.
    const std::uint64_t limit = size + kGrowthAllowance;
    std::uint64_t total = 0;
    const ByteSource source = [&](char* buffer, std::size_t room) -> Result<std::size_t> {
        const Result<std::size_t> got = ReadSome(fd, path, buffer, room);
        if (got) {
            total += *got;
            if (total > limit) {
                return FileDoesNotEnd(path);
            }
        }
        return got;
    };
    // One byte more than the size leaves room to spare, so a file of 50,000 bytes can come in one
    // read of up to 50,001. A file of 100 bytes gets the 16 KiB minimum, and `chunkSize` caps
    // large ones.
    const std::uint64_t fitting = std::max<std::uint64_t>(size + 1, kSmallChunkSize);
    const auto readSize = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, fitting));
    if (size < kReadAheadFrom) {
        return SplitSource(source, readSize, path, feed, finish);
    }
    // The source refers to `fd`, `total` and `path` by reference. As `ahead` is declared after the
    // locals it reads through, it is destroyed before them; keep that order. Nothing is
    // unscrambled on this branch, so the splitter relies on Next() giving unscrambled bytes.
    Result<std::unique_ptr<ReadAhead>> ahead = ReadAhead::Start(source, readSize, path);
    if (!ahead) {
        return ahead.Error();
    }
    return FeedChunks([&] { return (*ahead)->Next(); }, feed, finish);
}

// Keeps the first line, up to a limit, and stops the reading there.
class FirstLine final : public LinePieces {
public:
    explicit FirstLine(std::size_t limit) : limit_(limit) {}

    bool Piece(std::string_view bytes) override {
        // The subtraction cannot wrap, because `line_` never grows past the limit. With a limit of
        // 10 and 8 bytes held, a piece of 2 still fits, while one of 3 sets `tooLong_` and is not
        // added at all.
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

} // namespace

Result<void> ReadScrambledLines(const std::string& path, LinePieces& lines) {
    // One splitter serves the whole file, as a line may start in one chunk and end in a later one.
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

Result<void> ReadScrambledLines(const ByteSource& source, std::size_t chunkSize,
                                const std::string& name, LinePieces& lines) {
    LineSplitter splitter;
    return SplitSource(
        source, chunkSize, name,
        [&](std::string_view chunk) { return splitter.Feed(chunk, lines); },
        [&] { splitter.Finish(lines); });
}

Result<void> ReadScrambledLines(const ByteSource& source, std::size_t chunkSize,
                                const std::string& name, const LineHandler& onLine) {
    LineSplitter splitter;
    return SplitSource(
        source, chunkSize, name,
        [&](std::string_view chunk) { return splitter.Feed(chunk, onLine); },
        [&] { splitter.Finish(onLine); });
}

namespace {

Result<std::string> FirstLineOf(const std::string& name, std::size_t limit,
                                const std::function<Result<void>(LinePieces&)>& read) {
    // Growing the line may throw; here that becomes an ordinary ENOMEM failure, so callers need
    // only look at the Result.
    try {
        FirstLine first(limit);
        if (const Result<void> done = read(first); !done) {
            return done.Error();
        }
        // Looked at before `ended_`, which is false for a line that is too long as well and would
        // report it as missing.
        if (first.tooLong_) {
            return TooLongFor(name);
        }
        if (!first.ended_) {
            return LineMissing(name);
        }
        // A member is not moved by a plain return, so without std::move the line would be copied.
        return std::move(first.line_);
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(name, ENOMEM);
    }
}

} // namespace

Result<std::string> ReadFirstLine(const std::string& path, std::size_t limit) {
    return FirstLineOf(path, limit, [&](LinePieces& first) {
        LineSplitter splitter;
        return SplitFile(
            path, kSmallChunkSize,
            [&](std::string_view chunk) { return splitter.Feed(chunk, first); },
            [&] { splitter.Finish(first); });
    });
}

Result<std::string> ReadFirstLine(const ByteSource& source, std::size_t chunkSize,
                                  const std::string& name, std::size_t limit) {
    return FirstLineOf(name, limit, [&](LinePieces& first) {
        LineSplitter splitter;
        return SplitSource(
            source, chunkSize, name,
            [&](std::string_view chunk) { return splitter.Feed(chunk, first); },
            [&] { splitter.Finish(first); });
    });
}

Result<std::string> ReadFirstField(const std::string& path, std::size_t limit) {
    auto opened = OpenRegularFileForReading(path);
    if (!opened) {
        return opened.Error();
    }
    const UniqueFd fd = std::move(*opened);
    // No growth allowance is needed here, because the limit already bounds how much is read.
    return ReadFirstField(
        [&](char* buffer, std::size_t size) { return ReadSome(fd, path, buffer, size); },
        kSmallChunkSize, path, limit);
}

Result<std::string> ReadFirstField(const ByteSource& source, std::size_t chunkSize,
                                   const std::string& name, std::size_t limit) {
    try {
        // Each byte is looked at once, and no more than the limit is read.
        enum class Part { LeadingSpaces, Plain, Quoted } part = Part::LeadingSpaces;
        std::string field;
        // One byte past the limit is what tells a field that just fits from a longer one. With a
        // limit of 4, "abcd," shows its comma as the fifth byte and gives "abcd", while "abcde"
        // has no end within five bytes and fails.
        std::vector<char> chunk(std::min(limit + 1, chunkSize));
        std::size_t seen = 0;
        for (;;) {
            // `seen` is at most `limit` whenever the loop comes round, so at least one byte is
            // asked for and a count of 0 can only mean the end.
            const std::size_t want = std::min(chunk.size(), limit + 1 - seen);
            const Result<std::size_t> got = source(chunk.data(), want);
            if (!got) {
                return got.Error();
            }
            if (*got == 0) {
                if (part == Part::LeadingSpaces) {
                    return FieldMissing(name); // nothing but spaces, or nothing at all
                }
                // The end of the file also ends a quoted field whose closing quote never came.
                return field;
            }
            seen += *got;
            std::string_view bytes(chunk.data(), *got);
            // `part` outlives the chunk, so leading spaces may run over several. In `  "a,b"` the
            // first other byte is the quote at index 2; three bytes are dropped and `a,b"` is left
            // to search.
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
                // Inside quotes commas and line ends belong to the field, so only the next quote
                // stops it.
                const std::size_t stop =
                    part == Part::Quoted ? bytes.find('"') : bytes.find_first_of(",\r\n");
                if (stop != std::string_view::npos) {
                    field.append(bytes.substr(0, stop));
                    return field;
                }
                field.append(bytes);
            }
            // Tested after the search, so an end found in the extra byte still counts. Leading
            // spaces count towards the limit too.
            if (seen > limit) {
                return TooLongFor(name);
            }
        }
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(name, ENOMEM);
    }
}

} // namespace tessaryn
