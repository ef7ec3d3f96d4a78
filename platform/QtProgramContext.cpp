#include "platform/QtProgramContext.h"

#include "core/RecoveryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <unistd.h>

namespace tessaryn {

namespace {

// Whether this user may create files in the folder: its permission bits, and for root too a
// read-only mount.
bool MayCreateFilesIn(const QString& folder) {
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// The folder the program was installed into belongs to the system; a folder its user may not
// create files in cannot hold them either.
bool UsesTheUsersFolders(const QString& exeFolder, const QString& installedBinFolder) {
    return QDir(exeFolder) == QDir(installedBinFolder) || !MayCreateFilesIn(exeFolder);
}

} // namespace

std::string ApplicationFolderFor(const QString& exeFolder, const QString& installedBinFolder) {
    if (UsesTheUsersFolders(exeFolder, installedBinFolder)) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(data);
        return QFile::encodeName(data).toStdString();
    }
    return QFile::encodeName(exeFolder).toStdString();
}

std::string DatabaseFolderFor(const QString& exeFolder, const QString& installedBinFolder) {
    if (!UsesTheUsersFolders(exeFolder, installedBinFolder)) {
        return {};
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        return {};
    }
    const QString folder = QDir(documents).filePath(QCoreApplication::applicationName());
    QDir().mkpath(folder);
    return QFile::encodeName(folder).toStdString();
}

std::string QtProgramContext::JoinArguments(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text.push_back(' ');
        }
        text.append(argv[i]);
    }
    return text;
}

QtProgramContext::QtProgramContext(std::string commandLineText)
    : commandLineText_(std::move(commandLineText)) {}

std::string QtProgramContext::ReportedApplicationFolder() const {
    return ApplicationFolderFor(QCoreApplication::applicationDirPath(),
                                QStringLiteral(TESSARYN_INSTALLED_BINDIR));
}

// Qt 6.4 has no location for state files; the XDG rule is short enough to follow here.
std::string QtProgramContext::UserStateFolder() const {
    return tessaryn::UserStateFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string QtProgramContext::ReportedDatabaseFolder() const {
    return DatabaseFolderFor(QCoreApplication::applicationDirPath(),
                             QStringLiteral(TESSARYN_INSTALLED_BINDIR));
}

} // namespace tessaryn
