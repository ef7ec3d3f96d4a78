/*
 * Overwrites an open file through one copy buffer: the journal is written first, then the new
 * content, then the journal is removed.
 */
#include "core/InPlaceWrite.h"

#include "core/FileCopy.h"
#include "core/FileLocation.h"
#include "core/SaveJournal.h"

#include <cerrno>
#include <memory>
#include <new>
#include <unistd.h>

namespace tessaryn {

Result<void> OverwriteInPlace(const std::string& path, int target, int source,
                              const std::string& location) {
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
    if (!buffer) {
        return FileError::FromErrno(path, ENOMEM);
    }
    Result<LockedTemporary> journal = WriteJournal(path, target, source, location, buffer.get());
    if (!journal) {
        return journal.Error();
    }
    if (const int error = CopyOver(source, 0, target, buffer.get()); error != 0) {
        // The old content lies behind the journal's header, hence the offset. The journal is
        // removed only if the copy back succeeded; either way the caller gets the first copy's
        // error.
        if (CopyOver(journal->fd.Get(), kJournalHeaderSize, target, buffer.get()) == 0) {
            ::unlink(journal->path.c_str());
            FlushFolder(FolderOf(location));
        }
        return FileError::FromErrno(path, error);
    }
    // Removed while still locked, so no open takes it for the journal of a killed save.
    ::unlink(journal->path.c_str());
    FlushFolder(FolderOf(location));
    return {};
}

} // namespace tessaryn
