#include "core/Database.h"

#include "core/AtomicFile.h"
#include "core/EntrySink.h"
#include "core/FileReaders.h"
#include "core/LineFormat.h"
#include "core/ParallelScramble.h"
#include "core/SaveRecovery.h"
#include "core/ScramblingWriter.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>
#include <string_view>
#include <sys/stat.h>

namespace tessaryn {

namespace {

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

// Every entry, scrambled, one per line, to the sink. A large list is scrambled on several
// threads, since one alone scrambles slower than the file system takes the bytes.
Result<void> WriteEntries(const ByteSink& sink, const std::string& name, const EntryList& list) {
    if (const unsigned threads = ParallelScramble::ThreadsFor(list); threads > 0) {
        return ParallelScramble::Write(sink, name, list, threads);
    }
    return ScramblingWriter::WriteAll(sink, name, list);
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
