#include "core/Database.h"

#include "core/AtomicFile.h"
#include "core/FileReaders.h"
#include "core/LineFormat.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <sys/stat.h>

namespace tessaryn {

namespace {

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

    Result<void> WriteLine(std::string_view text) {
        while (!text.empty()) {
            // A piece may grow to twice its size where carriage returns are doubled.
            if (kWriteChunk - buffer_.size() < 2) {
                if (auto flushed = Flush(); !flushed) {
                    return flushed;
                }
            }
            const std::size_t take = std::min((kWriteChunk - buffer_.size()) / 2, text.size());
            AppendScrambled(buffer_, text.substr(0, take));
            text.remove_prefix(take);
        }
        if (buffer_.size() + kLineEnd.size() > kWriteChunk) {
            if (auto flushed = Flush(); !flushed) {
                return flushed;
            }
        }
        buffer_.append(kLineEnd);
        return {};
    }

    Result<void> Flush() {
        Result<void> written = file_.Write(buffer_);
        buffer_.clear();
        return written;
    }

private:
    AtomicFile& file_;
    std::string buffer_;
};

} // namespace

Result<std::size_t> LoadDatabase(const std::string& path, EntryList& list) {
    std::size_t appended = 0;
    AppendingScope scope(list);
    try {
        // The entries are the file's bytes less the line ends: the file's size bounds them.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            list.ExpectAppending(static_cast<std::size_t>(info.st_size));
        }
        Result<void> read = ReadScrambledLines(path, [&](std::string_view line) {
            if (!IsBlank(line)) {
                list.Append(line);
                ++appended;
            }
            return true;
        });
        if (!read) {
            return read.Error();
        }
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(path, ENOMEM);
    }
    return appended;
}

Result<void> SaveDatabase(const std::string& path, const EntryList& list) {
    AtomicFile file;
    if (auto opened = file.Open(path); !opened) {
        return opened;
    }
    ScramblingWriter writer(file);
    const std::size_t count = list.Count();
    for (std::size_t i = 0; i < count; ++i) {
        if (auto written = writer.WriteLine(list.EntryAt(i)); !written) {
            return written;
        }
    }
    if (auto flushed = writer.Flush(); !flushed) {
        return flushed;
    }
    return file.Commit();
}

Result<void> WriteEmptyDatabase(const std::string& path) {
    return AtomicFile::WriteWhole(path, kLineEnd);
}

} // namespace tessaryn
