#pragma once

#include "core/Result.h"

#include <string>

namespace tessaryn {

// Puts the content of `source` into the file open as `target` without replacing the file
// itself, for the files a new file in their place would change: a second hard link, an owner or
// group the user cannot give a new file, a file mounted on its own. The old content is first
// written beside it as a rollback journal, flushed and marked complete, then the new content is
// written over the file and flushed, and only then is the journal removed. Whenever the work is
// cut short, the next open of the file puts the old content back from the journal (see
// SaveJournal.h), so the file is always found with one whole version. On a failure the old
// content is put back at once; if even that fails, the journal stays for the next open.
// `location` is the file's real location; `path` names the file in the error.
Result<void> OverwriteInPlace(const std::string& path, int target, int source,
                              const std::string& location);

} // namespace tessaryn
