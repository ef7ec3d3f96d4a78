#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace tessaryn::test {

// A fresh application folder for one test, with helpers to write and read the program's files.
class AppFolder {
public:
    AppFolder();

    [[nodiscard]] bool IsValid() const { return dir_.isValid(); }
    // The folder as bytes, the form the program's context reports.
    [[nodiscard]] std::string Path() const;
    [[nodiscard]] QString FilePath(const QString& name) const { return dir_.filePath(name); }
    [[nodiscard]] QString DatabasesPath() const {
        return dir_.filePath(QStringLiteral("Databases"));
    }

    // Writes a database holding the entries, each scrambled and followed by CR LF.
    QString WriteDatabase(const QString& name, const std::vector<std::string>& entries) const;
    static void WriteFile(const QString& path, const QByteArray& bytes);
    [[nodiscard]] static QByteArray ReadFile(const QString& path);

    // The exact bytes a file of these lines has: a database of these entries, or a hand-off or
    // marker file of one line.
    [[nodiscard]] static QByteArray DatabaseBytes(const std::vector<std::string>& entries);
    // The entries in a file, by the program's own loader.
    [[nodiscard]] static std::vector<std::string> ReadEntries(const QString& path);
    // Every file and folder below the application folder with its bytes, to show that a
    // command wrote, emptied or deleted nothing.
    [[nodiscard]] QMap<QString, QByteArray> Snapshot() const;

    // The bytes of the hand-off file Cmd.dat.
    [[nodiscard]] QByteArray HandOffFileBytes() const;

private:
    QTemporaryDir dir_;
};

} // namespace tessaryn::test
