#include "core/Database.h"

#include "core/AtomicFile.h"
#include "core/Crypt.h"
#include "core/FileReaders.h"
#include "core/LineFormat.h"
#include "core/SaveRecovery.h"
#include "core/WriteBehind.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace tessaryn {

namespace {

constexpr std::size_t kWriteChunk = 1 << 20;

// Takes the reader's pieces straight into the list. A line that is blank once unscrambled is no
// entry, and a blank line can be as large as the file (one of spaces), so its spaces are only
// counted until a byte that is not a space shows that the line is an entry after all.
class EntrySink final : public LinePieces {
public:
    explicit EntrySink(EntryList& list) : list_(list) {}

    bool Piece(std::string_view bytes) override {
        if (blankSoFar_) {
            const std::size_t first = bytes.find_first_not_of(' ');
            if (first == std::string_view::npos) {
                heldSpaces_ += bytes.size();
                return true;
            }
            blankSoFar_ = false;
            static constexpr std::string_view kSpaces = "                                ";
            for (; heldSpaces_ > 0; heldSpaces_ -= std::min(heldSpaces_, kSpaces.size())) {
                list_.AppendPiece(kSpaces.substr(0, std::min(heldSpaces_, kSpaces.size())));
            }
        }
        list_.AppendPiece(bytes);
        return true;
    }

    bool Line(std::string_view bytes) override {
        // A line that is blank once unscrambled is no entry.
        if (bytes.find_first_not_of(' ') != std::string_view::npos) {
            list_.Append(bytes);
            ++appended_;
        }
        return true;
    }

    bool EndOfLine() override {
        if (!blankSoFar_) {
            list_.EndEntry();
            ++appended_;
        }
        blankSoFar_ = true;
        heldSpaces_ = 0;
        return true;
    }

    [[nodiscard]] std::size_t Appended() const noexcept { return appended_; }

private:
    EntryList& list_;
    std::size_t appended_ = 0;
    std::size_t heldSpaces_ = 0;
    bool blankSoFar_ = true;
};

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

// Gathers lines in a buffer as they read once unscrambled, then scrambles the whole buffer in
// one pass and hands it on in one large write: a call per buffer instead of one per line. So
// that the pass gives what the line format wants, a line end goes in unscrambled, and a byte
// that scrambles to a carriage return goes in twice. The buffer grows with what it holds, up to
// the size of one write: a small list costs no megabyte to save.
class ScramblingWriter {
public:
    ScramblingWriter(const ByteSink& sink, std::string name)
        : sink_(sink), name_(std::move(name)) {}

    Result<void> WriteLine(std::string_view text) {
        while (!text.empty()) {
            // A piece may grow to twice its size where carriage returns are doubled.
            if (kWriteChunk - buffer_.size() < 2) {
                if (auto handed = HandOn(); !handed) {
                    return handed;
                }
            }
            const std::size_t take = std::min((kWriteChunk - buffer_.size()) / 2, text.size());
            MakeRoom(2 * take);
            AppendDoubled(text.substr(0, take));
            text.remove_prefix(take);
        }
        if (buffer_.size() + kLineEnd.size() > kWriteChunk) {
            if (auto handed = HandOn(); !handed) {
                return handed;
            }
        }
        MakeRoom(kLineEnd.size());
        buffer_.append(kUnscrambledLineEnd);
        return {};
    }

    // Writes what is left and waits for every write.
    Result<void> Finish() {
        CryptInPlace(buffer_.data(), buffer_.size());
        if (!behind_) {
            return sink_(buffer_);
        }
        if (auto handed = behind_->Hand(buffer_); !handed) {
            return handed;
        }
        return behind_->Finish();
    }

private:
    // A full buffer: from the second one on, it is written while the next is filled.
    Result<void> HandOn() {
        CryptInPlace(buffer_.data(), buffer_.size());
        if (!behind_) {
            behind_.emplace(sink_, name_);
        }
        return behind_->Hand(buffer_);
    }

    static constexpr char kBecomesCarriageReturn = static_cast<char>('\r' ^ kScrambleOffset);
    static constexpr std::string_view kUnscrambledLineEnd = "\x8D\x8A";
    static_assert(kUnscrambledLineEnd[0] == kBecomesCarriageReturn &&
                  kUnscrambledLineEnd[1] == static_cast<char>('\n' ^ kScrambleOffset));

    void AppendDoubled(std::string_view text) {
        for (;;) {
            const void* found = std::memchr(text.data(), kBecomesCarriageReturn, text.size());
            if (found == nullptr) {
                buffer_.append(text);
                return;
            }
            const auto through =
                static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
            buffer_.append(text.substr(0, through));
            buffer_.push_back(kBecomesCarriageReturn);
            text.remove_prefix(through);
        }
    }

    // Growing by doubling, but never past one write.
    void MakeRoom(std::size_t bytes) {
        const std::size_t need = buffer_.size() + bytes;
        if (need > buffer_.capacity()) {
            buffer_.reserve(std::min(kWriteChunk, std::max(need, 2 * buffer_.capacity())));
        }
    }

    const ByteSink& sink_;
    const std::string name_;
    std::string buffer_;
    std::optional<WriteBehind> behind_; // declared last: it ends before the buffer goes
};

// Every entry, scrambled, one per line, to the sink.
Result<void> WriteEntries(const ByteSink& sink, const std::string& name, const EntryList& list) {
    ScramblingWriter writer(sink, name);
    const std::size_t count = list.Count();
    for (std::size_t i = 0; i < count; ++i) {
        if (auto written = writer.WriteLine(list.EntryAt(i)); !written) {
            return written;
        }
    }
    return writer.Finish();
}

// The load itself, whatever the bytes come from: `read` hands the file's lines to the sink.
// `expected` bounds the bytes of the entries, when known.
Result<std::size_t> LoadLines(const std::string& name, EntryList& list, std::size_t expected,
                              const std::function<Result<void>(LinePieces&)>& read) {
    AppendingScope scope(list);
    EntrySink entries(list);
    try {
        if (expected > 0) {
            list.ExpectAppending(expected);
        }
        if (Result<void> done = read(entries); !done) {
            list.DropEntry(); // the line the failure cut is no entry
            return done.Error();
        }
    } catch (const std::bad_alloc&) {
        list.DropEntry();
        return FileError::FromErrno(name, ENOMEM);
    }
    return entries.Appended();
}

} // namespace

Result<std::size_t> LoadDatabase(const std::string& path, EntryList& list) {
    // A save of it that was killed is finished first, or its half-written file would load as whole.
    if (auto recovered = RecoverInterruptedSave(path); !recovered) {
        return recovered.Error();
    }
    // The entries are the file's bytes less the line ends: the file's size bounds them.
    std::size_t expected = 0;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        expected = static_cast<std::size_t>(info.st_size);
    }
    return LoadLines(path, list, expected,
                     [&](LinePieces& entries) { return ReadScrambledLines(path, entries); });
}

Result<std::size_t> LoadDatabase(const ByteSource& source, std::size_t chunkSize,
                                 const std::string& name, EntryList& list) {
    return LoadLines(name, list, 0, [&](LinePieces& entries) {
        return ReadScrambledLines(source, chunkSize, name, entries);
    });
}

Result<void> SaveDatabase(const std::string& path, const EntryList& list) {
    try {
        AtomicFile file;
        if (auto opened = file.Open(path); !opened) {
            return opened;
        }
        const ByteSink toFile = [&](std::string_view bytes) { return file.Write(bytes); };
        if (auto written = WriteEntries(toFile, path, list); !written) {
            return written;
        }
        return file.Commit();
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(path, ENOMEM); // the file is left as it was
    }
}

Result<void> SaveDatabase(const ByteSink& sink, const std::string& name, const EntryList& list) {
    try {
        return WriteEntries(sink, name, list);
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(name, ENOMEM);
    }
}

Result<void> WriteEmptyDatabase(const std::string& path) {
    try {
        return AtomicFile::WriteWhole(path, kLineEnd);
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(path, ENOMEM);
    }
}

} // namespace tessaryn
