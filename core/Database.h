#pragma once

#include "core/EntryList.h"
#include "core/FileError.h"

#include <cstddef>
#include <string>

namespace tessaryn {

struct LoadResult {
    std::size_t appended = 0;
    FileFailure error; // the first failure; the entries appended before it stay in the list

    [[nodiscard]] bool Succeeded() const noexcept { return !error.has_value(); }
};

// Appends the database's entries, in file order, after whatever the list holds. Lines that are
// empty or spaces only once unscrambled are skipped; the others are kept untrimmed. There is no
// cap on the number of entries.
LoadResult LoadDatabase(const std::string& path, EntryList& list);

// Writes every entry, scrambled, one per line, in place of the file's content. The file is
// replaced atomically: on failure the old file is left as it was. An empty list gives 0 bytes.
[[nodiscard]] FileFailure SaveDatabase(const std::string& path, const EntryList& list);

// The empty database that New Database and Clear Database write: one empty line.
[[nodiscard]] FileFailure WriteEmptyDatabase(const std::string& path);

} // namespace tessaryn
