#pragma once

#include "core/Result.h"

#include <string>

namespace tessaryn {

// What every open, save and deletion of a file does first: a save of it that was cut short is
// finished (its journal rolls it back, see SaveJournal.h), and the temporary files that cut-short
// saves left beside it are removed. A path that names no regular file is left alone. Fails only
// when a journal's old content had to be put back and could not be; the file must then not be
// read as if it were whole.
Result<void> RecoverInterruptedSave(const std::string& path);

// The same for the file open as `database` at `location` (its real location), for a caller that
// has it open already; with `database` -1 (no file there yet), only the temporaries are swept.
Result<void> RecoverInterruptedSave(const std::string& path, int database,
                                    const std::string& location);

} // namespace tessaryn
