#include "platform/FileTrash.h"

#include "core/FileOps.h"
#include "core/SaveRecovery.h"
#include "platform/EntryText.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace tessaryn {

namespace {

// Qt takes a home trash it cannot create for a folder relative to the working directory and
// moves the file there ("./files/Music.dtb"); so the home trash must be there first.
bool HomeTrashUsable() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return !dataHome.isEmpty() && QDir::isAbsolutePath(dataHome) &&
           QDir().mkpath(dataHome + QStringLiteral("/Trash"));
}

} // namespace

Result<void> MoveToTrashOrDelete(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
        return FileError::FromErrno(path, path.empty() ? ENOENT : errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return DeleteFile(path); // which refuses it with the system's own reason
    }
    // With a second hard link the file lives on: it must not live on half written by a killed
    // save, and nothing of such a save may stay behind where the file was.
    if (auto recovered = RecoverInterruptedSave(path); !recovered) {
        return recovered;
    }
    // A file on another file system than the home trash goes to that one's own trash; where it
    // has none, Qt tries the home trash, which a rename cannot reach, and fails.
    if (HomeTrashUsable() && QFile::moveToTrash(QtPath(path))) {
        return {};
    }
    return DeleteFile(path);
}

} // namespace tessaryn
