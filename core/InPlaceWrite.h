#pragma once

#include "core/Result.h"

#include <string>

namespace tessaryn {

// Puts the content of `source` into the file open as `target` without replacing the file
// itself, for the files a new file in their place would change: a second hard link, an owner or
// group the user cannot give a new file, a file mounted on its own. A complete copy of the old
// content is written beside it from `backupPattern` (a mkostemp pattern) and flushed, then the
// new content is written over the file and flushed, and only then is the copy removed. Whenever
// the work is cut short, one whole version is on disk: the old one in the copy, or the new one.
// On a failure the old content is put back and the copy removed; if even that fails, the copy
// stays. `path` names the file in the error.
Result<void> OverwriteInPlace(const std::string& path, int target, int source,
                              const std::string& folder, const std::string& backupPattern);

} // namespace tessaryn
