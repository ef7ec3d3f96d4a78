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

Result<void> ReadScrambledLines(const std::string& path, const LineHandler& onLine) {
    auto opened = OpenRegularFileForReading(path);
    if (!opened) {
        return opened.Error();
    }
    const UniqueFd fd = std::move(*opened);

    // Not zero-filled: every byte used is read from the file first.
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunkSize);
    LineSplitter splitter;
    for (;;) {
        const Result<std::size_t> got = ReadSome(fd, path, chunk.get(), kChunkSize);
        if (!got) {
            return got.Error();
        }
        if (*got == 0) {
            break;
        }
        CryptInPlace(chunk.get(), *got);
        if (!splitter.Feed(std::string_view(chunk.get(), *got), onLine)) {
            return {};
        }
    }
    splitter.Finish(onLine);
    return {};
}

Result<std::string> ReadFirstField(const std::string& path) {
    auto opened = OpenRegularFileForReading(path);
    if (!opened) {
        return opened.Error();
    }
    const UniqueFd fd = std::move(*opened);

    // The field is usually a short line at the start; read more only until it ends.
    std::string content;
    std::vector<char> chunk(64 * 1024);
    std::size_t fieldStart = std::string::npos;
    bool quoted = false;
    std::size_t scanned = 0;
    for (;;) {
        const Result<std::size_t> got = ReadSome(fd, path, chunk.data(), chunk.size());
        if (!got) {
            return got.Error();
        }
        const bool atEnd = *got == 0;
        content.append(chunk.data(), *got);

        if (fieldStart == std::string::npos) {
            const std::size_t first = content.find_first_not_of(' ');
            if (first == std::string::npos) {
                if (atEnd) {
                    return FieldMissing(path); // nothing but spaces, or nothing at all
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
