#pragma once

#include "core/LockedTemporary.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaryn {

// The rollback journal of an in-place save: the file's old content, kept beside it under one
// fixed name while the new content is written over it. Its header, written last, holds the
// file's identity and the length and fingerprint of the old and the new content; a journal whose
// header or content does not check out is incomplete and is never applied.
//
// Layout: kJournalHeaderSize bytes of header, then the old content.
//   0 magic "TSNJRNL1"   8 device   16 inode   24 old length   32 old fingerprint
//   40 new length        48 new fingerprint    56 fingerprint of bytes 0 to 55
// Numbers are 64-bit little-endian.
inline constexpr std::size_t kJournalHeaderSize = 64;

struct JournalHeader {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t oldLength = 0;
    std::uint64_t oldHash = 0;
    std::uint64_t newLength = 0;
    std::uint64_t newHash = 0;
};

void EncodeJournalHeader(const JournalHeader& header, unsigned char (&bytes)[kJournalHeaderSize]);
// False when the bytes are no complete header.
[[nodiscard]] bool DecodeJournalHeader(const unsigned char (&bytes)[kJournalHeaderSize],
                                       JournalHeader& header);

// Writes the journal for a save over the file open as `target` at `location` (its real
// location), whose new content is the whole of `source`. It is written as a temporary file,
// flushed, and only then given the journal's name, so that name never shows an unfinished one.
// The journal stays locked until the returned file is closed. `path` names the file in errors.
Result<LockedTemporary> WriteJournal(const std::string& path, int target, int source,
                                     const std::string& location, char* buffer);

// Finishes a save of the file open as `database` at `location` that was cut short: with a
// complete journal of this file beside it, the file is given its old content back, unless it
// holds the whole new content already; then the journal goes. An incomplete journal under the
// file's own journal name goes and the file is left as it is. A complete journal of this file
// under the journal name of another of its hard links in the folder is applied as well. A journal
// that a running save holds, one of another user, or anything but a regular file under its name is
// left alone, and so is the file (a symbolic link there is removed). Fails only when the old
// content had to be put back and could not be.
// `journals` are the names of journal form in the folder (see SaveNames.h), whichever file's.
Result<void> RollBackInterruptedSave(const std::string& path, int database,
                                     const std::string& location,
                                     const std::vector<std::string>& journals);

} // namespace tessaryn
