/*
 * Writes and reads the files of a test's temporary application folder, which is deleted together
 * with the AppFolder object. Databases are written through ScrambledLines but read back through
 * the program's own LoadDatabase, so a test can compare exact bytes or decoded entries.
 */
#include "support/AppFolder.h"

#include "support/ScrambledLines.h"

#include "core/Database.h"
#include "core/EntryBuffer.h"

#include <QDirIterator>
#include <QFile>

namespace tessaryn::test {

AppFolder::AppFolder() {
    dir_.setAutoRemove(true);
}

std::string AppFolder::Path() const {
    return QFile::encodeName(dir_.path()).toStdString();
}

QByteArray AppFolder::DatabaseBytes(const std::vector<std::string>& entries) {
    return QByteArray::fromStdString(ScrambledLines(entries));
}

QString AppFolder::WriteDatabase(const QString& name,
                                 const std::vector<std::string>& entries) const {
    // A full path is used as it is, because QTemporaryDir::filePath accepts only relative names.
    const QString path = name.startsWith(QLatin1Char('/')) ? name : dir_.filePath(name);
    WriteFile(path, DatabaseBytes(entries));
    return path;
}

void AppFolder::WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

QByteArray AppFolder::ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<std::string> AppFolder::ReadEntries(const QString& path) {
    EntryBuffer entries;
    (void)LoadDatabase(QFile::encodeName(path).toStdString(), entries);
    return entries.ToVector();
}

QMap<QString, QByteArray> AppFolder::Snapshot() const {
    QMap<QString, QByteArray> entries;
    // Hidden is needed for dot files to be listed, and Subdirectories for anything below the top
    // level.
    QDirIterator it(dir_.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A folder has no bytes of its own, so a marker stands in and keeps it distinct from an
        // empty file.
        entries.insert(path, it.fileInfo().isDir() ? QByteArray("<folder>") : ReadFile(path));
    }
    return entries;
}

QByteArray AppFolder::HandOffFileBytes() const {
    return ReadFile(FilePath(QStringLiteral("Cmd.dat")));
}

} // namespace tessaryn::test
