#pragma once

#include "core/Result.h"

#include <string>

namespace tessaryn {

// Moves the file to the desktop's trash (the freedesktop.org trash of its file system), where
// its user can get it back. Only where that file system has no trash, or it cannot be used, is
// the file deleted instead, as a file manager does there. A folder is refused, as before. A save
// of the file that was killed is finished first (see core/SaveRecovery.h).
Result<void> MoveToTrashOrDelete(const std::string& path);

} // namespace tessaryn
