// Delete Database's trash: the file goes to the freedesktop.org home trash with the record a
// file manager needs to put it back, and is deleted only where no trash can take it.
#include "platform/FileTrash.h"

#include "support/SaveJournals.h"
#include "support/UserHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// A failed QVERIFY leaves only this helper, not the test that called it. The file is closed when
// the function returns, so the bytes can be read back at once.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing the result with non-empty bytes also
// proves that the file is there.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

// Each test builds its own temporary root and a user home inside it, so nothing it trashes reaches
// the real trash. The home is declared after the root and is therefore destroyed before the root's
// folder is removed.
class FileTrashTest : public QObject {
    Q_OBJECT

private slots:
    void fileGoesToTheHomeTrash();
    void twoFilesOfOneNameBothKept();
    void withoutAUsableTrashTheFileIsDeleted();
    void missingFileOrFolderIsRefused();
    void aKilledSaveIsFinishedFirst();
};

void FileTrashTest::fileGoesToTheHomeTrash() {
    QTemporaryDir root;
    const UserHome home(root.path());
    QDir().mkpath(root.filePath(QStringLiteral("Databases")));
    const QString music = root.filePath(QStringLiteral("Databases/Music.dtb"));
    // The content is neither valid UTF-8 nor free of carriage returns, so a move that converted
    // text would show in the comparison below.
    Write(music, "\xAF\xE1\r\n");

    QVERIFY(MoveToTrashOrDelete(Bytes(music)));
    QVERIFY(!QFileInfo::exists(music));
    QCOMPARE(Read(home.TrashFiles() + QStringLiteral("/Music.dtb")), QByteArray("\xAF\xE1\r\n"));
    const QByteArray info = Read(home.TrashInfo() + QStringLiteral("/Music.dtb.trashinfo"));
    QVERIFY2(info.startsWith("[Trash Info]\n"), info.constData());
    // The path is percent-encoded except for its slashes. The leading line break makes sure that
    // the key starts a line of its own.
    QVERIFY2(info.contains("\nPath=" + QUrl::toPercentEncoding(music, "/") + "\n"),
             info.constData());
    QVERIFY2(info.contains("\nDeletionDate="), info.constData());
}

void FileTrashTest::twoFilesOfOneNameBothKept() {
    QTemporaryDir root;
    const UserHome home(root.path());
    QDir().mkpath(root.filePath(QStringLiteral("a")));
    QDir().mkpath(root.filePath(QStringLiteral("b")));
    Write(root.filePath(QStringLiteral("a/List.dtb")), "first");
    Write(root.filePath(QStringLiteral("b/List.dtb")), "second");

    QVERIFY(MoveToTrashOrDelete(Bytes(root.filePath(QStringLiteral("a/List.dtb")))));
    QVERIFY(MoveToTrashOrDelete(Bytes(root.filePath(QStringLiteral("b/List.dtb")))));
    const QStringList trashed = QDir(home.TrashFiles()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(trashed.size(), 2);
    QStringList contents;
    // The name given to the second file is left open: the test gathers what the two files contain
    // and sorts it, since the order of the names does not tell which content comes first.
    for (const QString& name : trashed) {
        contents << QString::fromLatin1(Read(home.TrashFiles() + QLatin1Char('/') + name));
    }
    contents.sort();
    QCOMPARE(contents, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// A data folder that cannot hold a trash (here a file stands where it would be): the file is
// deleted, and nothing is put anywhere else, the working folder included.
void FileTrashTest::withoutAUsableTrashTheFileIsDeleted() {
    QTemporaryDir root;
    const UserHome home(root.path());
    // The data folder has to make way first, because a file cannot be written where a folder
    // stands.
    QDir().rmdir(home.DataHome());
    Write(home.DataHome(), "not a folder");
    const QString work = root.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QString before = QDir::currentPath();
    // Working in an empty folder makes a file put there by a relative path visible in the listing
    // below.
    QVERIFY(QDir::setCurrent(work));
    const QString music = root.filePath(QStringLiteral("Music.dtb"));
    Write(music, "x");

    const auto deleted = MoveToTrashOrDelete(Bytes(music));
    // The old working folder comes back before the result is checked, since a failing check
    // returns at once and would leave the process in a folder that is about to be removed.
    QDir::setCurrent(before);
    QVERIFY(deleted);
    QVERIFY(!QFileInfo::exists(music));
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    // Hidden entries are listed too, so the root must hold nothing but the home and the working
    // folder: no database and no trash folder beside it.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("home"), QStringLiteral("work")}));
}

void FileTrashTest::missingFileOrFolderIsRefused() {
    QTemporaryDir root;
    const UserHome home(root.path());
    const auto missing = MoveToTrashOrDelete(Bytes(root.filePath(QStringLiteral("none.dtb"))));
    QVERIFY(!missing);
    QCOMPARE(missing.Error().code, std::make_error_code(std::errc::no_such_file_or_directory));
    QDir().mkpath(root.filePath(QStringLiteral("folder.dtb")));
    QVERIFY(!MoveToTrashOrDelete(Bytes(root.filePath(QStringLiteral("folder.dtb")))));
    QVERIFY(QFileInfo(root.filePath(QStringLiteral("folder.dtb"))).isDir());
    // A refusal must come before the trash is set up, so its folder for files does not exist even
    // now.
    QVERIFY(!QFileInfo::exists(home.TrashFiles()));
    QVERIFY(!MoveToTrashOrDelete(std::string()));
}

// A database with a second hard link, torn by a killed save in place: the other name lives on
// after the deletion and must not live on torn, and nothing of the save may stay behind.
void FileTrashTest::aKilledSaveIsFinishedFirst() {
    QTemporaryDir root;
    const UserHome home(root.path());
    const QString music = root.filePath(QStringLiteral("Music.dtb"));
    const QString other = root.filePath(QStringLiteral("Other.dtb"));
    const std::string oldBytes = "\xAF\xE1\r\n\xAF\xE2\r\n";
    const std::string newBytes = "\xB0\xB1\xB2\r\n";
    // The first 2 new bytes followed by the old ones from offset 2 on give B0 B1 0D 0A AF E2 0D
    // 0A, the state of a file overwritten in place only in part.
    const std::string torn = newBytes.substr(0, 2) + oldBytes.substr(2);
    Write(music, QByteArray::fromStdString(torn));
    // Both names lead to the same file, so a repair made through one is seen through the other. It
    // has to happen before the first name leaves this folder.
    QCOMPARE(::link(Bytes(music).c_str(), Bytes(other).c_str()), 0);
    Write(root.filePath(QStringLiteral(".Music.dtb.tessaryn-journal")),
          QByteArray::fromStdString(JournalOf(Bytes(music), oldBytes, newBytes)));
    Write(root.filePath(QStringLiteral(".Music.dtb.tessaryn-Ab12Cd")), "a killed save's");

    QVERIFY(MoveToTrashOrDelete(Bytes(music)));

    // The repair goes back to the old bytes, not forward to the new ones.
    QCOMPARE(Read(other), QByteArray::fromStdString(oldBytes));
    // The listing includes hidden files, so the journal and the killed save's other file must both
    // be gone; the home is a folder and is not listed.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Other.dtb"});
}

QTEST_GUILESS_MAIN(FileTrashTest)
#include "FileTrashTest.moc"
