#pragma once

#include "core/Result.h"
#include "core/UniqueFd.h"

#include <string>
#include <vector>

namespace tessaryn {

// A new file of a save, open for reading and writing, mode 0600, held under an exclusive flock
// from before its name exists until it is closed. A lock that can be taken therefore marks a
// file whose save has ended, and only such a file is ever swept.
struct LockedTemporary {
    UniqueFd fd;
    std::string path;
};

// Creates one beside the file at `location` (its real location), named from its name.
Result<LockedTemporary> CreateLockedTemporary(const std::string& location);

// Removes what saves of the file at `location` left behind when they were cut short: of the
// `candidates` in its folder (names of the temporary pattern, see SaveNames.h), the files that
// belong to this user and that no running save holds. Anything else is left as it is; nothing is
// reported.
void RemoveStaleTemporaries(const std::string& location,
                            const std::vector<std::string>& candidates) noexcept;

} // namespace tessaryn
