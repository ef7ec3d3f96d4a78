#include "core/SaveRecovery.h"

#include "core/FileLocation.h"
#include "core/LockedTemporary.h"
#include "core/SaveJournal.h"
#include "core/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tessaryn {

Result<void> RecoverInterruptedSave(const std::string& path) {
    struct stat info {};
    // Looked at before opening, so a device or a FIFO is never opened at all.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        return {};
    }
    // The save works beside the file's real location, wherever links lead to it.
    const std::string location = RealLocation(file.Get());
    if (location.empty()) {
        return {};
    }
    if (auto rolledBack = RollBackInterruptedSave(path, file.Get(), location); !rolledBack) {
        return rolledBack;
    }
    RemoveStaleTemporaries(location);
    return {};
}

} // namespace tessaryn
