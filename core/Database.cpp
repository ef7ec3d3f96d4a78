#include "core/Database.h"

#include "core/AtomicFile.h"
#include "core/Crypt.h"
#include "core/FileReaders.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <sys/stat.h>

namespace tessaryn {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kWriteChunk = 1 << 20;

bool IsBlank(std::string_view line) noexcept {
    return line.find_first_not_of(' ') == std::string_view::npos;
}

// Keeps the list's append bracket balanced whichever way the load ends.
class AppendingScope {
public:
    explicit AppendingScope(EntryList& list) : list_(list) { list_.BeginAppending(); }
    ~AppendingScope() { list_.EndAppending(); }
    AppendingScope(const AppendingScope&) = delete;
    AppendingScope& operator=(const AppendingScope&) = delete;

private:
    EntryList& list_;
};

// Scrambles entries into a buffer and hands it to the file in large writes.
class ScramblingWriter {
public:
    explicit ScramblingWriter(AtomicFile& file) : file_(file) { buffer_.reserve(kWriteChunk); }

    FileFailure WriteLine(std::string_view text) {
        while (!text.empty()) {
            const std::size_t room = kWriteChunk - buffer_.size();
            const std::size_t take = std::min(room, text.size());
            const std::size_t at = buffer_.size();
            buffer_.resize(at + take);
            CryptCopy(text.data(), take, buffer_.data() + at);
            text.remove_prefix(take);
            if (buffer_.size() == kWriteChunk) {
                if (auto failure = Flush()) {
                    return failure;
                }
            }
        }
        if (buffer_.size() + kLineEnd.size() > kWriteChunk) {
            if (auto failure = Flush()) {
                return failure;
            }
        }
        buffer_.append(kLineEnd);
        return std::nullopt;
    }

    FileFailure Flush() {
        FileFailure failure = file_.Write(buffer_);
        buffer_.clear();
        return failure;
    }

private:
    AtomicFile& file_;
    std::string buffer_;
};

} // namespace

LoadResult LoadDatabase(const std::string& path, EntryList& list) {
    LoadResult result;
    AppendingScope scope(list);
    try {
        // The entries are the file's bytes less the line ends: the file's size bounds them.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            list.ExpectAppending(static_cast<std::size_t>(info.st_size));
        }
        result.error = ReadScrambledLines(path, [&](std::string_view line) {
            if (!IsBlank(line)) {
                list.Append(line);
                ++result.appended;
            }
            return true;
        });
    } catch (const std::bad_alloc&) {
        result.error = FileError{path, std::make_error_code(std::errc::not_enough_memory), {}};
    }
    return result;
}

FileFailure SaveDatabase(const std::string& path, const EntryList& list) {
    AtomicFile file;
    if (auto failure = file.Open(path)) {
        return failure;
    }
    ScramblingWriter writer(file);
    const std::size_t count = list.Count();
    for (std::size_t i = 0; i < count; ++i) {
        if (auto failure = writer.WriteLine(list.EntryAt(i))) {
            return failure;
        }
    }
    if (auto failure = writer.Flush()) {
        return failure;
    }
    return file.Commit();
}

FileFailure WriteEmptyDatabase(const std::string& path) {
    return AtomicFile::WriteWhole(path, kLineEnd);
}

} // namespace tessaryn
