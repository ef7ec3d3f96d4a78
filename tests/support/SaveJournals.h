#pragma once

#include "core/ContentHash.h"
#include "core/SaveJournal.h"

#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace tessaryn::test {

// The journal an in-place save from `oldBytes` to `newBytes` of the file at `subject` leaves
// when it is killed after the journal is complete.
inline std::string JournalOf(const std::string& subject, const std::string& oldBytes,
                             const std::string& newBytes) {
    struct stat info {};
    if (::stat(subject.c_str(), &info) != 0) {
        throw std::runtime_error("no " + subject);
    }
    JournalHeader header;
    header.device = info.st_dev;
    header.inode = info.st_ino;
    header.oldLength = oldBytes.size();
    header.oldHash = ContentHash::Of(oldBytes);
    header.newLength = newBytes.size();
    header.newHash = ContentHash::Of(newBytes);
    unsigned char bytes[kJournalHeaderSize];
    EncodeJournalHeader(header, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes) + oldBytes;
}

} // namespace tessaryn::test
