// Hostile files, paths and state files met by the windows: every one ends in a listed
// database, a failure message or a silent start, never a crash, a hang or a lost file.
#include "support/AppFolder.h"
#include "support/ChildProcess.h"
#include "support/Session.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include "core/Crypt.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// The largest block asked of operator new since the last reset. A copy of an entry, which the
// list and every command hold as std::string, shows here at its full size.
std::atomic<std::size_t> largestAllocation{0};

void NoteAllocation(std::size_t size) {
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
}

} // namespace

void* operator new(std::size_t size) {
    NoteAllocation(size);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

constexpr qint64 kMiB = 1024 * 1024;

QByteArray Scrambled(const QByteArray& text) {
    return QByteArray::fromStdString(Crypt(text.toStdString()));
}

QStringList MessagesOf(const ScriptedMessageBox& box) {
    QStringList texts;
    for (const MessageRequest& request : box.Requests()) {
        texts << request.text;
    }
    return texts;
}

// Writes a file of this many bytes, each piece repeated, without holding it all in memory.
void WriteRepeated(const QString& path, const QByteArray& piece, qint64 bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (qint64 done = 0; done < bytes; done += piece.size()) {
        QCOMPARE(file.write(piece), piece.size());
    }
}

long PeakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The ways a bad file is made; each returns the path to choose.
using MakeFile = std::function<QString(Session&)>;

const std::vector<std::string> kTwo = {"/srv/a.txt", "/srv/b.txt"};

} // namespace

Q_DECLARE_METATYPE(MakeFile)

class BadInputTest : public QObject {
    Q_OBJECT

private slots:
    void openDatabaseOfABadFile_data();
    void openDatabaseOfABadFile();
    void commandLineStartWithABadFile_data();
    void commandLineStartWithABadFile();
    void largeFilesLoadAndShow_data();
    void largeFilesLoadAndShow();
    void permissionsAsAnUnprivilegedUser();

    void failedSaveIsShownAndKeepsTheFile_data();
    void failedSaveIsShownAndKeepsTheFile();

    void pathWithBytesThatAreNotUtf8();

    void startupWithOddStateFiles_data();
    void startupWithOddStateFiles();
};

// Rows: how the file is made, the entries it must list, and the reason a refusal names (empty:
// it loads without a message).
static void BadFileRows() {
    QTest::addColumn<MakeFile>("make");
    QTest::addColumn<std::vector<std::string>>("entries");
    QTest::addColumn<QString>("reason");

    QTest::newRow("binary with NUL bytes")
        << MakeFile([](Session& s) {
               QByteArray bytes(3, '\0');
               bytes += AppFolder::DatabaseBytes({std::string("/a\0b", 4)});
               bytes += QByteArray("\0\0\r\n", 4);
               bytes += QByteArray("\xff\xfe\x00\x01\x80\r", 6) + Scrambled("/z");
               AppFolder::WriteFile(s.Path("binary.dtb"), bytes);
               return s.Path("binary.dtb");
           })
        << std::vector<std::string>{std::string("\x80\x80\x80/a\0b", 7), std::string("\x80\x80", 2),
                                    std::string("\x7f\x7e\x80\x81\x00", 5), "/z"}
        << QString();
    QTest::newRow("a folder") << MakeFile([](Session& s) {
        QDir().mkpath(s.Path("folder.dtb"));
        return s.Path("folder.dtb");
    }) << std::vector<std::string>{}
                              << QStringLiteral("Is a directory");
    QTest::newRow("a FIFO") << MakeFile([](Session& s) {
        ::mkfifo(Bytes(s.Path("fifo.dtb")).c_str(), 0644);
        return s.Path("fifo.dtb");
    }) << std::vector<std::string>{}
                            << QStringLiteral("Not a regular file");
    QTest::newRow("/dev/zero") << MakeFile([](Session&) { return QStringLiteral("/dev/zero"); })
                               << std::vector<std::string>{}
                               << QStringLiteral("Not a regular file");
    QTest::newRow("a link to /dev/zero") << MakeFile([](Session& s) {
        QFile::link(QStringLiteral("/dev/zero"), s.Path("zero.dtb"));
        return s.Path("zero.dtb");
    }) << std::vector<std::string>{} << QStringLiteral("Not a regular file");
    QTest::newRow("a link loop") << MakeFile([](Session& s) {
        QFile::link(s.Path("loop.dtb"), s.Path("loop.dtb"));
        return s.Path("loop.dtb");
    }) << std::vector<std::string>{}
                                 << QStringLiteral("Too many levels of symbolic links");
}

void BadInputTest::openDatabaseOfABadFile_data() {
    BadFileRows();
}

void BadInputTest::openDatabaseOfABadFile() {
    QFETCH(MakeFile, make);
    QFETCH(std::vector<std::string>, entries);
    QFETCH(QString, reason);
    // Both Open Database commands: the main window's, then the database window's own.
    for (const bool fromDatabaseWindow : {false, true}) {
        Session s;
        s.Start();
        const QString path = make(s);
        frmDTB* window = nullptr;
        if (fromDatabaseWindow) {
            window = &s.OpenThroughMain(s.folder.WriteDatabase(QStringLiteral("good.dtb"), kTwo));
            s.platform.dialogs.QueueChoice(path);
            Action(*window, "open")->trigger();
        } else {
            window = &s.OpenThroughMain(path);
        }

        QVERIFY(window->isVisible());
        QCOMPARE(EntriesOf(window->Entries()), entries);
        const QStringList messages = MessagesOf(s.platform.messageBox);
        if (reason.isEmpty()) {
            QCOMPARE(messages, QStringList());
        } else {
            QCOMPARE(
                messages,
                QStringList{
                    QStringLiteral("Could not read the database \"%1\": %2.").arg(path, reason)});
        }
    }
}

void BadInputTest::commandLineStartWithABadFile_data() {
    BadFileRows();
}

void BadInputTest::commandLineStartWithABadFile() {
    QFETCH(MakeFile, make);
    QFETCH(std::vector<std::string>, entries);
    Session s;
    const QString path = make(s);
    s.platform.context.commandLine = QFile::encodeName(path).toStdString();
    s.Start();

    // The load step of a command-line start is silent: what could be read follows the
    // placeholder, and the window comes up either way.
    frmDTB* window = s.main->DatabaseWindow();
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    std::vector<std::string> expected{"DATABASE"};
    expected.insert(expected.end(), entries.begin(), entries.end());
    QCOMPARE(EntriesOf(window->Entries()), expected);
    QCOMPARE(MessagesOf(s.platform.messageBox), QStringList());
}

void BadInputTest::largeFilesLoadAndShow_data() {
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("count");
    QTest::newRow("200 MiB in one line") << QByteArray(kMiB, Crypt("a")[0]) << 1;
    QByteArray ends;
    for (qint64 i = 0; i < kMiB / 2; ++i) {
        ends += "\r\n";
    }
    QTest::newRow("200 MiB of empty lines") << ends << 0;
}

void BadInputTest::largeFilesLoadAndShow() {
    QFETCH(QByteArray, piece);
    QFETCH(int, count);
    Session s;
    s.Start();
    WriteRepeated(s.Path("large.dtb"), piece, 200 * kMiB);
    const long rssBefore = PeakRssMiB();

    // "Responsive": the time from the click until the loaded window has been painted once and
    // the event loop is free again, and the time of a second paint, as a scroll would need.
    QElapsedTimer clock;
    clock.start();
    frmDTB& window = s.OpenThroughMain(s.Path("large.dtb"));
    // A file this large is read beside the window; the rest of the test needs all of it.
    window.Work().WaitForLoad();
    const qint64 loaded = clock.restart();
    (void)window.grab();
    QCoreApplication::processEvents();
    const qint64 painted = clock.restart();
    (void)List(window, "List1")->grab();
    const qint64 repainted = clock.elapsed();
    qInfo("%s: load %lld ms, first paint %lld ms, repaint %lld ms, peak RSS %ld MiB -> %ld MiB",
          QTest::currentDataTag(), loaded, painted, repainted, rssBefore, PeakRssMiB());

    QCOMPARE(static_cast<int>(window.Entries().Count()), count);
    if (count == 1) {
        QCOMPARE(window.Entries().EntryAt(0).size(), static_cast<std::size_t>(200 * kMiB));
        // The row shows the start of the line, not 200 MiB of text.
        const QString shown =
            window.Entries().data(window.Entries().index(0, 0), Qt::DisplayRole).toString();
        QCOMPARE(shown, QString(4096, QLatin1Char('a')) + QChar(0x2026));
        QCOMPARE(MessagesOf(s.platform.messageBox), QStringList());

        // Selected, the entry is looked at where the list keeps it: no tick copies it.
        largestAllocation = 0;
        s.Select(0);
        QTRY_VERIFY(Button(window, "Command1")->isEnabled());
        QTest::qWait(100); // ten more ticks with the entry selected
        QVERIFY2(
            largestAllocation.load() < static_cast<std::size_t>(kMiB),
            qPrintable(QStringLiteral("a tick allocated %1 bytes").arg(largestAllocation.load())));

        // Measured and opened, the entry names no file the system would look up; the messages
        // say so with the entry's end, not with 200 MiB of text, and nothing copies the entry.
        Button(window, "Command2")->click();
        Button(window, "Command1")->click();
        QVERIFY2(largestAllocation.load() < static_cast<std::size_t>(kMiB),
                 qPrintable(
                     QStringLiteral("a command allocated %1 bytes").arg(largestAllocation.load())));
        const QString end = QChar(0x2026) + QString(240, QLatin1Char('a'));
        QCOMPARE(MessagesOf(s.platform.messageBox),
                 (QStringList{"Could not read the size of \"" + end + "\": File name too long.",
                              "Could not open \"" + end + "\": File name too long."}));
        return;
    }
    QCOMPARE(MessagesOf(s.platform.messageBox), QStringList());
}

void BadInputTest::permissionsAsAnUnprivilegedUser() {
    if (RunningAsRoot()) {
        // Root reads and writes every file, so the checks below would all pass as root: this
        // case runs again, in a process of its own, as the unprivileged user. That user runs a
        // copy in a folder it may enter, since the build tree may lie in root's home folder.
        const TempFolder place;
        const std::string program =
            ReachableCopy(QCoreApplication::applicationFilePath().toStdString(), place.Path());
        if (const std::string why = UnprivilegedCannotRun(program); !why.empty()) {
            QSKIP(
                qPrintable(QStringLiteral("the unprivileged user cannot run %1: %2")
                               .arg(QString::fromStdString(program), QString::fromStdString(why))));
        }
        const ChildOutcome run =
            RunProgram({program, "permissionsAsAnUnprivilegedUser"}, RunAs::Unprivileged,
                       {"HOME=/tmp", "XDG_RUNTIME_DIR=/tmp"});
        QVERIFY2(run.exitedCleanly, run.output.c_str());
        QVERIFY2(run.output.find("PASS   : BadInputTest::permissionsAsAnUnprivilegedUser()") !=
                         std::string::npos &&
                     run.output.find("SKIP") == std::string::npos,
                 run.output.c_str());
        return;
    }
    Session s;
    s.Start();
    // A database that cannot be read: Open Database names it and the reason.
    const QString unreadable = s.folder.WriteDatabase(QStringLiteral("secret.dtb"), kTwo);
    QVERIFY(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
    frmDTB& window = s.OpenThroughMain(unreadable);
    QCOMPARE(EntriesOf(window.Entries()), std::vector<std::string>{});
    QCOMPARE(MessagesOf(s.platform.messageBox),
             QStringList{QStringLiteral("Could not read the database \"%1\": Permission denied.")
                             .arg(unreadable)});

    // A database that cannot be written: Save names it, and the file keeps its bytes.
    const QString readOnly = s.folder.WriteDatabase(QStringLiteral("fixed.dtb"), kTwo);
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    s.platform.dialogs.QueueChoice(readOnly);
    Action(window, "open")->trigger();
    QCOMPARE(EntriesOf(window.Entries()), kTwo);
    s.platform.dialogs.QueueChoice(QStringLiteral("/srv/c.txt"));
    Button(window, "Command5")->click();
    Action(window, "mnuSave")->trigger();
    QCOMPARE(MessagesOf(s.platform.messageBox).size(), 2);
    QCOMPARE(
        MessagesOf(s.platform.messageBox).last(),
        QStringLiteral("Could not save the database \"%1\": Permission denied.").arg(readOnly));
    QCOMPARE(AppFolder::ReadFile(readOnly), AppFolder::DatabaseBytes(kTwo));

    // State files that cannot be read: start-up and New Database stay silent.
    Session locked;
    QFile::remove(locked.Path(QStringLiteral("QUOVA.dat")));
    AppFolder::WriteFile(
        locked.Path(QStringLiteral("QUOVA.dat")),
        AppFolder::DatabaseBytes({"Die Anwendung wird zum Ersten Mal gestartet!"}));
    QVERIFY(QFile::setPermissions(locked.Path(QStringLiteral("QUOVA.dat")), {}));
    QVERIFY(QDir().mkpath(locked.Path(QStringLiteral("Databases"))));
    QVERIFY(
        QFile::setPermissions(locked.Path(QStringLiteral("Databases")), QFileDevice::ReadOwner));
    locked.Start();
    locked.platform.dialogs.QueueCancel();
    Button(*locked.main, "Command1")->click();
    QVERIFY(locked.main->isVisible());
    QCOMPARE(MessagesOf(locked.platform.messageBox), QStringList());
}

// Rows: what goes wrong between the open and the save, whether the save goes by Save as to the
// path the step returns, and the reason the message names.
using Fault = std::function<QString(Session&, const QString& database)>;
Q_DECLARE_METATYPE(Fault)

void BadInputTest::failedSaveIsShownAndKeepsTheFile_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<QString>("reason");
    QTest::newRow("replaced by a folder") << Fault([](Session&, const QString& db) {
        QFile::remove(db);
        QDir().mkpath(db);
        return db;
    }) << false << QStringLiteral("Is a directory");
    QTest::newRow("its folder removed") << Fault([](Session&, const QString& db) {
        QDir(QFileInfo(db).path()).removeRecursively();
        return db;
    }) << false << QStringLiteral("No such file or directory");
    QTest::newRow("parent is a file") << Fault([](Session& s, const QString&) {
        AppFolder::WriteFile(s.Path(QStringLiteral("plain")), "x");
        return s.Path(QStringLiteral("plain/db.dtb"));
    }) << true << QStringLiteral("Not a directory");
    QTest::newRow("the disk full") << Fault([](Session&, const QString& db) {
        // The disk of the database's folder is filled to the last page.
        QFile filler(QFileInfo(db).path() + QStringLiteral("/filler"));
        if (filler.open(QIODevice::WriteOnly)) {
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        return db;
    }) << false << QStringLiteral("No space left on device");
}

void BadInputTest::failedSaveIsShownAndKeepsTheFile() {
    QFETCH(Fault, fault);
    QFETCH(bool, saveAs);
    QFETCH(QString, reason);
    Session s;
    const QString folder = s.Path(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(folder));
    const bool fullDisk = QByteArray(QTest::currentDataTag()) == "the disk full";
    std::optional<SmallDisk> disk;
    if (fullDisk) {
        disk.emplace(QFile::encodeName(folder).toStdString(), 128 * 1024);
        if (!disk->Mounted()) {
            QSKIP("no filesystem can be mounted here (not root); SaveFaultTest covers the size "
                  "limit");
        }
    }
    const QString db = s.folder.WriteDatabase(folder + QStringLiteral("/music.dtb"), kTwo);
    s.Start();
    frmDTB& window = s.OpenThroughMain(db);
    s.platform.dialogs.QueueChoice(QStringLiteral("/srv/c.txt"));
    Button(window, "Command5")->click();
    const QFileInfo before(db);
    const QByteArray oldBytes = before.isFile() ? AppFolder::ReadFile(db) : QByteArray();

    const QString target = fault(s, db);
    if (saveAs) {
        s.platform.dialogs.QueueChoice(target);
        Action(window, "saveas")->trigger();
    } else {
        Action(window, "mnuSave")->trigger();
    }

    QCOMPARE(
        MessagesOf(s.platform.messageBox),
        QStringList{QStringLiteral("Could not save the database \"%1\": %2.").arg(target, reason)});
    QCOMPARE(s.platform.messageBox.Requests().front().icon, MessageBox::Icon::Warning);
    const QFileInfo after(target);
    if (after.isFile()) {
        QCOMPARE(AppFolder::ReadFile(target), oldBytes);
    }
    QVERIFY(!after.isFile() || oldBytes == AppFolder::DatabaseBytes(kTwo));
    // Nothing else was left beside it: no half-written temporary file.
    const QStringList leftovers =
        QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) {
        QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
    }
}

void BadInputTest::pathWithBytesThatAreNotUtf8() {
    Session s;
    const QByteArray folderBytes = QFile::encodeName(s.Path(QString())) + '/';
    const QByteArray pathBytes = folderBytes + "caf\xe9 \xff\xfe.dtb";
    {
        const int fd = ::open(pathBytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray bytes = AppFolder::DatabaseBytes(kTwo);
        QCOMPARE(::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())),
                 static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    // Qt cannot remove a name that is not UTF-8 (it names another file), so the test does.
    const auto removeFile = qScopeGuard([&] { ::unlink(pathBytes.constData()); });

    // From the command line, through Cmd.dat, into the load.
    s.platform.context.commandLine = pathBytes.toStdString();
    s.Start();
    QVERIFY(s.main->DatabaseWindow() != nullptr);
    QCOMPARE(EntriesOf(s.main->DatabaseWindow()->Entries()),
             (std::vector<std::string>{"DATABASE", "/srv/a.txt", "/srv/b.txt"}));
    QCOMPARE(s.folder.HandOffFileBytes(), AppFolder::DatabaseBytes({pathBytes.toStdString()}));

    // Save writes back to the same bytes; Save as to the start's folder and back keeps them too.
    frmDTB& window = *s.main->DatabaseWindow();
    s.platform.dialogs.QueueChoice(QStringLiteral("/srv/c.txt"));
    Button(window, "Command5")->click();
    s.platform.dialogs.QueueChoice(QFile::decodeName(folderBytes + "plain.dtb"));
    Action(window, "saveas")->trigger();
    QCOMPARE(AppFolder::ReadEntries(QFile::decodeName(folderBytes + "plain.dtb")),
             (std::vector<std::string>{"DATABASE", "/srv/a.txt", "/srv/b.txt", "/srv/c.txt"}));
    QCOMPARE(MessagesOf(s.platform.messageBox), QStringList());

    // What Qt 6.4 does with such a name as text: QFile::decodeName puts U+FFFD in place of each
    // byte that is not UTF-8, so the text a dialog hands over names another file. Qt's own file
    // dialog lists names through the same decoding, so the bytes are gone before the program
    // sees the choice. Open Database then says it cannot read that file, rather than loading
    // or overwriting another one.
    const QString asText = QFile::decodeName(pathBytes);
    QEXPECT_FAIL("", "QFile::decodeName/encodeName of Qt 6.4 replace bytes that are not UTF-8",
                 Continue);
    QCOMPARE(QFile::encodeName(asText), pathBytes);
    s.platform.dialogs.QueueChoice(asText);
    Action(window, "open")->trigger();
    QCOMPARE(EntriesOf(window.Entries()), std::vector<std::string>{});
    QCOMPARE(
        MessagesOf(s.platform.messageBox),
        QStringList{QStringLiteral("Could not read the database \"%1\": No such file or directory.")
                        .arg(asText)});
    QCOMPARE(QByteArray::fromStdString(ReadBytes(pathBytes.toStdString())),
             AppFolder::DatabaseBytes(kTwo));
}

// Rows: which state file, and what is put in its place before the start.
using Oddity = std::function<void(const QString& path)>;
Q_DECLARE_METATYPE(Oddity)

void BadInputTest::startupWithOddStateFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Oddity>("oddity");
    const std::vector<std::pair<const char*, Oddity>> oddities = {
        {"missing", [](const QString&) {}},
        {"a folder", [](const QString& p) { QDir().mkpath(p + QStringLiteral("/inner")); }},
        {"a dangling link", [](const QString& p) { QFile::link(p + QStringLiteral(".gone"), p); }},
        {"a link loop", [](const QString& p) { QFile::link(p, p); }},
        {"a link to /dev/zero",
         [](const QString& p) { QFile::link(QStringLiteral("/dev/zero"), p); }},
        {"a FIFO", [](const QString& p) { ::mkfifo(QFile::encodeName(p).constData(), 0644); }},
        {"a plain file", [](const QString& p) { AppFolder::WriteFile(p, "\xff\x00,\r\n"); }},
        {"huge",
         [](const QString& p) {
             // One 64 MiB field of the scrambled first-run text's first letter, no line end.
             WriteRepeated(p, QByteArray(kMiB, Crypt("D")[0]), 64 * kMiB);
         }},
    };
    for (const char* name : {"QUOVA.dat", "Cmd.dat", "Databases"}) {
        for (const auto& [what, oddity] : oddities) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), QLatin1String(what))))
                << QString::fromLatin1(name) << oddity;
        }
    }
}

void BadInputTest::startupWithOddStateFiles() {
    QFETCH(QString, name);
    QFETCH(Oddity, oddity);
    for (const bool withCommandLine : {false, true}) {
        Session s;
        oddity(s.Path(name));
        const QString db = s.folder.WriteDatabase(QStringLiteral("list.dtb"), kTwo);
        if (withCommandLine) {
            s.platform.context.commandLine = QFile::encodeName(db).toStdString();
        }
        s.Start();

        // The start comes up, silently: the database window after a command-line start when
        // the hand-off could be written, the main window otherwise.
        frmDTB* window = s.main->DatabaseWindow();
        const bool handOffWritten = QFileInfo(s.Path(QStringLiteral("Cmd.dat"))).isFile();
        if (withCommandLine && handOffWritten) {
            QVERIFY(window != nullptr && window->isVisible());
            QCOMPARE(EntriesOf(window->Entries()),
                     (std::vector<std::string>{"DATABASE", "/srv/a.txt", "/srv/b.txt"}));
            Button(*window, "Command4")->click(); // << Back, answered No
        }
        QVERIFY(s.main->isVisible() || (window != nullptr && window->isVisible()));
        QCOMPARE(MessagesOf(s.platform.messageBox).size(),
                 withCommandLine && handOffWritten ? 1 : 0); // only the save question
        QVERIFY(s.platform.messageBox.Unexpected() <= 1);

        // New Database reads the marker; an odd one shows no notice and stops nothing.
        if (s.main->isVisible()) {
            const int before = static_cast<int>(s.platform.messageBox.Requests().size());
            s.platform.dialogs.QueueCancel();
            Button(*s.main, "Command1")->click();
            QCOMPARE(static_cast<int>(s.platform.messageBox.Requests().size()), before);
            QVERIFY(s.platform.dialogs.AllAnswersUsed());
        }
    }
}

QTEST_MAIN(BadInputTest)
#include "BadInputTest.moc"
