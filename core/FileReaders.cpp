#include "core/FileReaders.h"

#include "core/Crypt.h"
#include "core/ReadableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaryn {

namespace {

constexpr std::size_t kChunkSize = 1 << 20;
constexpr char kUnscrambledCarriageReturn = static_cast<char>('\r' ^ kScrambleOffset);
constexpr char kUnscrambledLineFeed = static_cast<char>('\n' ^ kScrambleOffset);

} // namespace

std::variant<UniqueFd, FileError> OpenRegularFileForReading(const std::string& path) {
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
        return FileError{path, std::make_error_code(std::errc::invalid_argument),
                         "Not a regular file"};
    }
    return fd;
}

long ReadSome(int fd, char* buffer, std::size_t size) noexcept {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) {
            return static_cast<long>(got);
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
}

FileFailure ReadScrambledLines(const std::string& path, const LineHandler& onLine) {
    auto opened = OpenRegularFileForReading(path);
    if (auto* error = std::get_if<FileError>(&opened)) {
        return *error;
    }
    const UniqueFd fd = std::move(std::get<UniqueFd>(opened));

    // Not zero-filled: every byte used is read from the file first.
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunkSize);
    std::string carry; // the start of a line that runs past the chunk it began in
    bool swallowLineFeed = false;

    for (;;) {
        const long got = ReadSome(fd.Get(), chunk.get(), kChunkSize);
        if (got < 0) {
            return FileError::FromErrno(path, static_cast<int>(-got));
        }
        if (got == 0) {
            break;
        }
        char* position = chunk.get();
        char* const end = position + got;
        CryptInPlace(position, static_cast<std::size_t>(got));

        if (swallowLineFeed && *position == kUnscrambledLineFeed) {
            ++position;
        }
        swallowLineFeed = false;

        while (position < end) {
            auto* lineEnd = static_cast<char*>(std::memchr(
                position, kUnscrambledCarriageReturn, static_cast<std::size_t>(end - position)));
            if (lineEnd == nullptr) {
                carry.append(position, end);
                break;
            }
            bool goOn = true;
            if (carry.empty()) {
                goOn = onLine(
                    std::string_view(position, static_cast<std::size_t>(lineEnd - position)));
            } else {
                carry.append(position, lineEnd);
                goOn = onLine(carry);
                carry.clear();
            }
            if (!goOn) {
                return std::nullopt;
            }
            position = lineEnd + 1;
            if (position == end) {
                swallowLineFeed = true;
            } else if (*position == kUnscrambledLineFeed) {
                ++position;
            }
        }
    }
    if (!carry.empty()) {
        onLine(carry);
    }
    return std::nullopt;
}

std::optional<std::string> ReadFirstField(const std::string& path) {
    auto opened = OpenRegularFileForReading(path);
    if (std::holds_alternative<FileError>(opened)) {
        return std::nullopt;
    }
    const UniqueFd fd = std::move(std::get<UniqueFd>(opened));

    // The field is usually a short line at the start; read more only until it ends.
    std::string content;
    std::vector<char> chunk(64 * 1024);
    std::size_t fieldStart = std::string::npos;
    bool quoted = false;
    std::size_t scanned = 0;
    for (;;) {
        const long got = ReadSome(fd.Get(), chunk.data(), chunk.size());
        if (got < 0) {
            return std::nullopt;
        }
        const bool atEnd = got == 0;
        content.append(chunk.data(), static_cast<std::size_t>(got));

        if (fieldStart == std::string::npos) {
            const std::size_t first = content.find_first_not_of(' ');
            if (first == std::string::npos) {
                if (atEnd) {
                    return std::nullopt; // nothing but spaces, or nothing at all: no field
                }
                continue;
            }
            quoted = content[first] == '"';
            fieldStart = quoted ? first + 1 : first;
            scanned = fieldStart;
        }
        const std::size_t stop =
            quoted ? content.find('"', scanned) : content.find_first_of(",\r\n", scanned);
        if (stop != std::string::npos) {
            return content.substr(fieldStart, stop - fieldStart);
        }
        if (atEnd) {
            return content.substr(fieldStart);
        }
        scanned = content.size();
    }
}

} // namespace tessaryn
