// A database whose reading breaks off, as on a disk with a bad sector: from every start the
// failure is told, the entries read are listed, and the list is never written over its own
// file unless the user says so, in a question whose default keeps the file.
#include "support/AppFolder.h"
#include "support/FailingReads.h"
#include "support/Session.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include "databasewindow/DatabaseLoader.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;
using Entries = std::vector<std::string>;

namespace {

enum class Start { CommandLine, MainOpen, WindowOpen };
enum class SaveBy { Save, Back };

Entries Tracks(int count) {
    Entries entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back("/home/ann/Music/album " + std::to_string(i / 12) + "/track " +
                          std::to_string(i) + ".flac");
    }
    return entries;
}

// Where the first `kept` entries' lines end, and a few bytes into the next one: a read failing
// there leaves exactly those entries.
qint64 InsideLineAfter(const Entries& entries, int kept) {
    const Entries before(entries.begin(), entries.begin() + kept);
    return AppFolder::DatabaseBytes(before).size() +
           (kept < static_cast<int>(entries.size()) ? 5 : 0);
}

QString Question(const QString& path, int entries) {
    return QStringLiteral("The list is incomplete: \"%1\" could not be read to its end, and the "
                          "list holds only %2. Saving writes them over the whole file.\n\n"
                          "Save anyway?")
        .arg(path,
             entries == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(entries));
}

} // namespace

Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(SaveBy)

class IncompleteLoadTest : public QObject {
    Q_OBJECT

private slots:
    void brokenOffLoadIsToldAndSavingOverItAsks_data();
    void brokenOffLoadIsToldAndSavingOverItAsks();
    void commandLineDatabaseThatCannotBeOpenedStaysQuiet_data();
    void commandLineDatabaseThatCannotBeOpenedStaysQuiet();
    void saveElsewhereAsksNothing();
};

void IncompleteLoadTest::brokenOffLoadIsToldAndSavingOverItAsks_data() {
    QTest::addColumn<Start>("start");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("kept"); // entries read before the failure
    QTest::addColumn<SaveBy>("saveBy");
    // Small files are read before the window shows, large ones beside it.
    constexpr int kSmall = 2'000;
    constexpr int kLarge = 200'000;
    static_assert(kLarge * 40 > static_cast<int>(DatabaseLoader::kReadAtOnceBytes));
    QTest::newRow("command line, small, Save")
        << Start::CommandLine << kSmall << 700 << SaveBy::Save;
    QTest::newRow("command line, large, Back")
        << Start::CommandLine << kLarge << 90'000 << SaveBy::Back;
    QTest::newRow("command line, the first read fails")
        << Start::CommandLine << kSmall << 0 << SaveBy::Save;
    QTest::newRow("main window's Open, small, Back")
        << Start::MainOpen << kSmall << 1 << SaveBy::Back;
    QTest::newRow("main window's Open, large, Save")
        << Start::MainOpen << kLarge << 150'000 << SaveBy::Save;
    QTest::newRow("window's Open, small, Save")
        << Start::WindowOpen << kSmall << 1'999 << SaveBy::Save;
    QTest::newRow("window's Open, large, Back")
        << Start::WindowOpen << kLarge << 10 << SaveBy::Back;
}

void IncompleteLoadTest::brokenOffLoadIsToldAndSavingOverItAsks() {
    QFETCH(Start, start);
    QFETCH(int, entries);
    QFETCH(int, kept);
    QFETCH(SaveBy, saveBy);
    Session s(Session::Folder::WithDatabases);
    const Entries inFile = Tracks(entries);
    const QString path = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), inFile);
    const QByteArray original = AppFolder::ReadFile(path);
    const Entries read(inFile.begin(), inFile.begin() + kept);
    const bool placeholder = start == Start::CommandLine;
    Entries listed = placeholder ? Entries{"DATABASE"} : Entries{};
    listed.insert(listed.end(), read.begin(), read.end());

    {
        FailingReads failing(Bytes(path),
                             static_cast<std::uint64_t>(InsideLineAfter(inFile, kept)));
        QVERIFY(failing.Armed());
        switch (start) {
        case Start::CommandLine:
            s.StartWithCommandLine(path);
            break;
        case Start::MainOpen:
            s.OpenThroughMain(path);
            break;
        case Start::WindowOpen:
            s.OpenThroughMain(
                s.folder.WriteDatabase(QStringLiteral("Databases/Other.dtb"), {"/o"}));
            s.platform.dialogs.QueueChoice(path);
            Action(s.Dtb(), "open")->trigger();
            break;
        }
        s.Dtb().Work().WaitForLoad();
        QVERIFY(FailingReads::Failures() > 0);
    }
    QTRY_COMPARE(s.Messages().size(), 1u);
    const MessageRequest& told = s.Messages().front();
    QCOMPARE(told.text,
             QStringLiteral("Could not read the database \"%1\": Input/output error.").arg(path));
    QCOMPARE(told.buttons, MessageBox::Buttons::Ok);
    QVERIFY(s.Listed() == listed);

    // Save onto the same file asks first; No keeps the file as it is.
    const auto save = [&](MessageBox::Answer answer) {
        if (placeholder) {
            s.platform.dialogs.QueueChoice(path); // the dialog a command-line start's save shows
        }
        if (saveBy == SaveBy::Back) {
            s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        }
        s.platform.messageBox.QueueAnswer(answer);
        if (saveBy == SaveBy::Back) {
            Button(s.Dtb(), "Command4")->click();
        } else {
            Action(s.Dtb(), "mnuSave")->trigger();
        }
        s.Dtb().Work().WaitForLoadAndSave();
        QVERIFY(s.platform.messageBox.AllAnswersUsed());
    };
    save(MessageBox::Answer::No);
    const MessageRequest& asked = s.Messages().back();
    QCOMPARE(asked.text, Question(path, kept));
    QCOMPARE(asked.buttons, MessageBox::Buttons::YesNoDefaultNo);
    QCOMPARE(asked.title, QString()); // the program's own
    QCOMPARE(AppFolder::ReadFile(path), original);
    const std::size_t shown = s.Messages().size();

    // Yes writes the list, without the placeholder that stands above a command-line start's.
    save(MessageBox::Answer::Yes);
    QCOMPARE(s.Messages().size(), shown + (saveBy == SaveBy::Back ? 2u : 1u));
    QCOMPARE(s.Messages().back().text, Question(path, kept));
    QCOMPARE(AppFolder::ReadFile(path), AppFolder::DatabaseBytes(read));

    // From then on the file holds the list: saving asks no more.
    if (placeholder) {
        s.platform.dialogs.QueueChoice(path);
    }
    Action(s.Dtb(), "mnuSave")->trigger();
    s.Dtb().Work().WaitForLoadAndSave();
    QCOMPARE(s.Messages().size(), shown + (saveBy == SaveBy::Back ? 2u : 1u));
    QCOMPARE(AppFolder::ReadFile(path), AppFolder::DatabaseBytes(read));
}

void IncompleteLoadTest::commandLineDatabaseThatCannotBeOpenedStaysQuiet_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "Missing.dtb"
                             << "missing";
    QTest::newRow("a folder") << "Folder.dtb"
                              << "folder";
    QTest::newRow("a FIFO") << "Pipe.dtb"
                            << "fifo";
}

// As the load step always did: nothing could be read, nothing is told, and a save back is no
// overwrite of entries the list lacks.
void IncompleteLoadTest::commandLineDatabaseThatCannotBeOpenedStaysQuiet() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    Session s(Session::Folder::WithDatabases);
    const QString path = s.Databases(name);
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(Bytes(path).c_str(), 0600), 0);
    }
    s.StartWithCommandLine(path);
    s.Dtb().Work().WaitForLoad();
    QTest::qWait(20);
    QCOMPARE(s.Messages().size(), 0u);
    QVERIFY(s.Listed() == Entries{"DATABASE"});
    if (kind == QLatin1String("missing")) {
        s.platform.dialogs.QueueChoice(path);
        Action(s.Dtb(), "mnuSave")->trigger();
        QCOMPARE(s.Messages().size(), 0u);
        QCOMPARE(AppFolder::ReadFile(path), QByteArray()); // the user's list: no entry yet
    }
}

// The question guards the file the list came from; any other file takes the list as it is.
void IncompleteLoadTest::saveElsewhereAsksNothing() {
    Session s(Session::Folder::WithDatabases);
    const Entries inFile = Tracks(100);
    const QString path = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), inFile);
    {
        FailingReads failing(Bytes(path), static_cast<std::uint64_t>(InsideLineAfter(inFile, 40)));
        s.OpenThroughMain(path);
    }
    QCOMPARE(s.Messages().size(), 1u);
    const QString copy = s.Databases(QStringLiteral("Copy.dtb"));
    s.platform.dialogs.QueueChoice(copy);
    Action(s.Dtb(), "saveas")->trigger();
    QCOMPARE(s.Messages().size(), 1u);
    const Entries read(inFile.begin(), inFile.begin() + 40);
    QCOMPARE(AppFolder::ReadFile(copy), AppFolder::DatabaseBytes(read));

    // Save Database as onto the file itself is guarded all the same.
    s.platform.dialogs.QueueChoice(path);
    Action(s.Dtb(), "saveas")->trigger();
    QCOMPARE(s.Messages().size(), 2u);
    QCOMPARE(s.Messages().back().text, Question(path, 40));
    QCOMPARE(AppFolder::ReadFile(path), AppFolder::DatabaseBytes(inFile));
}

QTEST_MAIN(IncompleteLoadTest)
#include "IncompleteLoadTest.moc"
