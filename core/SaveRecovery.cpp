#include "core/SaveRecovery.h"

#include "core/FileLocation.h"
#include "core/LockedTemporary.h"
#include "core/SaveJournal.h"
#include "core/SaveNames.h"
#include "core/UniqueFd.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>

namespace tessaryn {

namespace {

struct Beside {
    std::vector<std::string> temporaries;
    std::vector<std::string> journals;
};

// What the folder holds of the save's own name patterns, in one pass over it: a folder can hold
// many thousands of files, and every open and save looks.
Beside ListBeside(const std::string& location) {
    Beside found;
    const std::string name = NameOf(location);
    DIR* listing = ::opendir(FolderOf(location).c_str());
    if (listing == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (IsTemporaryOf(entry->d_name, name)) {
            found.temporaries.emplace_back(entry->d_name);
        } else if (IsJournalName(entry->d_name)) {
            found.journals.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    return found;
}

} // namespace

Result<void> RecoverInterruptedSave(const std::string& path, int database,
                                    const std::string& location) {
    try {
        const Beside beside = ListBeside(location);
        if (database >= 0) {
            if (auto rolledBack =
                    RollBackInterruptedSave(path, database, location, beside.journals);
                !rolledBack) {
                return rolledBack;
            }
        }
        RemoveStaleTemporaries(location, beside.temporaries);
        return {};
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(path, ENOMEM); // a torn file must not load for want of memory
    }
}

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
    std::string location;
    try {
        location = RealLocation(file.Get());
    } catch (const std::bad_alloc&) {
        return FileError::FromErrno(path, ENOMEM);
    }
    if (location.empty()) {
        return {};
    }
    return RecoverInterruptedSave(path, file.Get(), location);
}

} // namespace tessaryn
