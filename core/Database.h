#pragma once

#include "core/EntryList.h"
#include "core/FileReaders.h"
#include "core/Result.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessaryn {

// Appends the database's entries, in file order, after whatever the list holds. Lines that are
// empty or spaces only once unscrambled are skipped; the others are kept untrimmed. There is no
// cap on the number of entries. Gives the number of entries appended; on a failure, the entries
// appended before it stay in the list.
Result<std::size_t> LoadDatabase(const std::string& path, EntryList& list);
// The same load over bytes from any source (see ByteSource); the fuzz targets feed it from
// memory in pieces of their choosing.
Result<std::size_t> LoadDatabase(const ByteSource& source, std::size_t chunkSize,
                                 const std::string& name, EntryList& list);

// Writes every entry, scrambled, one per line, in place of the file's content. The file is
// replaced atomically: on failure the old file is left as it was. An empty list gives 0 bytes.
Result<void> SaveDatabase(const std::string& path, const EntryList& list);

// Where a save puts its bytes, in file order, in writes of up to a megabyte; a failure it gives
// ends the save with that failure.
using ByteSink = std::function<Result<void>(std::string_view bytes)>;
// The same bytes as a save of the file, to any sink; the fuzz targets keep them in memory.
// `name` stands for the file in failures.
Result<void> SaveDatabase(const ByteSink& sink, const std::string& name, const EntryList& list);

// The empty database that New Database and Clear Database write: one empty line.
Result<void> WriteEmptyDatabase(const std::string& path);

} // namespace tessaryn
