/*
 * Runs the program's start-up in a temporary application folder and checks what it leaves behind:
 * the hand-off file Cmd.dat, the database folder and the window that shows. Some tests call
 * RunStartupSequence directly and look at the StartupState it returns; the others build a frmMain,
 * call Load() and look at which window is visible and what it lists. In both, the folder and the
 * command line are put into platform.context before the start. Each test makes its own AppFolder
 * and TestPlatform, so the tests do not depend on their order.
 */
#include "support/AppFolder.h"
#include "support/Session.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"
#include "startup/StartupSequence.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QtTest>

#include <string>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// The second path holds a blank, so a reader that split entries at blanks would return more than
// three.
const std::vector<std::string> kThreeEntries = {
    "/home/ann/Music/one.mp3", "/home/ann/Music/two words.ogg", "/home/ann/Pictures/three.png"};

} // namespace

class StartupSequenceTest : public QObject {
    Q_OBJECT

private slots:
    void plainStartWritesAnEmptyHandOffLine_data();
    void plainStartWritesAnEmptyHandOffLine();
    void commandLineTextReachesTheHandOffFileWhole_data();
    void commandLineTextReachesTheHandOffFileWhole();
    void handOffReadsTheCommandLineAgain();
    void startWithADatabaseOpensItInTheDatabaseWindow();
    void startWithTextThatNamesNoFileListsOnlyThePlaceholder();
    void argumentWithBlanksAndQuotesArrivesWhole_data();
    void argumentWithBlanksAndQuotesArrivesWhole();
    void plainStartAfterAStartWithAnArgumentEmptiesTheHandOff();
    void unwritableApplicationFolderShowsTheMainWindowInstead_data();
    void unwritableApplicationFolderShowsTheMainWindowInstead();
    void databasesLiveWhereTheContextSays();
};

void StartupSequenceTest::plainStartWritesAnEmptyHandOffLine_data() {
    QTest::addColumn<bool>("databasesExists");
    QTest::newRow("fresh folder") << false;
    QTest::newRow("Databases already there") << true;
}

// With no command line the state's text stays empty and Cmd.dat is still written, as one empty
// line. The second row puts a database into the folder first, to show that start-up accepts an
// existing Databases folder and keeps its contents.
void StartupSequenceTest::plainStartWritesAnEmptyHandOffLine() {
    QFETCH(bool, databasesExists);
    AppFolder folder;
    QString kept;
    if (databasesExists) {
        QVERIFY(QDir().mkdir(folder.DatabasesPath()));
        kept = folder.WriteDatabase(QStringLiteral("Databases/kept.dtb"), kThreeEntries);
    }
    TestPlatform platform;
    platform.context.folder = folder.Path();

    const StartupState state = RunStartupSequence(platform.context);

    QCOMPARE(state.commandLineText, std::string());
    QCOMPARE(state.folders.PathFix, folder.Path());
    QCOMPARE(state.folders.MainDataPath, Bytes(folder.DatabasesPath()));
    QCOMPARE(state.folders.HandOffFile, Bytes(folder.FilePath(QStringLiteral("Cmd.dat"))));
    QVERIFY(!HasCommandLine(state));
    // An empty text followed by CR LF: two bytes, not a file of length zero.
    QCOMPARE(folder.HandOffFileBytes(), QByteArray("\r\n"));
    QVERIFY(QFileInfo(folder.DatabasesPath()).isDir());
    if (databasesExists) {
        QCOMPARE(AppFolder::ReadEntries(kept), kThreeEntries);
    }
}

void StartupSequenceTest::commandLineTextReachesTheHandOffFileWhole_data() {
    QTest::addColumn<QByteArray>("commandLine");
    QTest::newRow("plain path") << QByteArray("/data/Music.dtb");
    QTest::newRow("blanks") << QByteArray("/data/My Music/all of it.dtb");
    QTest::newRow("quotes kept") << QByteArray("\"/data/My Music.dtb\"");
    // QApplication would take these words out of argv as its own options; as command-line text
    // they must come through untouched.
    QTest::newRow("Qt option names") << QByteArray("-style fusion -reverse");
    QTest::newRow("UTF-8 and a byte that scrambles to a comma") << QByteArray("/data/Musì,ä.dtb");
    // The two blanks on either side are part of the text, so trimming anywhere on the way would
    // fail both comparisons.
    QTest::newRow("leading and trailing blanks") << QByteArray("  /data/x.dtb  ");
}

void StartupSequenceTest::commandLineTextReachesTheHandOffFileWhole() {
    QFETCH(QByteArray, commandLine);
    AppFolder folder;
    TestPlatform platform;
    platform.context.folder = folder.Path();
    platform.context.commandLine = commandLine.toStdString();

    const StartupState state = RunStartupSequence(platform.context);

    QVERIFY(HasCommandLine(state));
    QCOMPARE(state.commandLineText, commandLine.toStdString());
    // The expected bytes are the same text as a one-line file, scrambled and ended by CR LF, so
    // the hand-off has the format of a database with a single entry.
    QCOMPARE(folder.HandOffFileBytes(), AppFolder::DatabaseBytes({commandLine.toStdString()}));
}

// The branch reads the text once more and writes it again; what it writes is the text it read.
void StartupSequenceTest::handOffReadsTheCommandLineAgain() {
    AppFolder folder;
    TestPlatform platform;
    platform.context.folder = folder.Path();
    platform.context.commandLine = "/first.dtb";
    StartupState state = RunStartupSequence(platform.context);
    // Changed after the first start, so the two sources can be told apart: reusing the text kept
    // in the state would write /first.dtb again.
    platform.context.commandLine = "/second.dtb";

    QVERIFY(PrepareCommandLineHandOff(platform.context, state));

    QCOMPARE(state.commandLineText, std::string("/second.dtb"));
    // One line only: the second hand-off replaces the first and does not add to it.
    QCOMPARE(folder.HandOffFileBytes(), AppFolder::DatabaseBytes({"/second.dtb"}));
}

// Follows a database path from the command line through Cmd.dat into the database window, which
// opens in place of the main window.
void StartupSequenceTest::startWithADatabaseOpensItInTheDatabaseWindow() {
    AppFolder folder;
    const QString path = folder.WriteDatabase(QStringLiteral("Three.dtb"), kThreeEntries);
    TestPlatform platform;
    platform.context.folder = folder.Path();
    platform.context.commandLine = Bytes(path);

    frmMain window(platform.Get());
    window.Load();

    frmDTB* database = window.DatabaseWindow();
    QVERIFY(database != nullptr);
    QVERIFY(database->isVisible());
    QVERIFY(!window.isVisible());
    QCOMPARE(database->windowTitle(), QStringLiteral("Vexmoor -> ") + path);
    // The list starts with a DATABASE row that is not in the file, so three entries in the file
    // make four rows.
    std::vector<std::string> expected = {"DATABASE"};
    expected.insert(expected.end(), kThreeEntries.begin(), kThreeEntries.end());
    QCOMPARE(EntriesOf(database->Entries()), expected);
    // Asks the model attached to the list view as well, since the entries could be right while the
    // view shows something else.
    QCOMPARE(List(*database, "List1")->model()->index(0, 0).data().toString(),
             QStringLiteral("DATABASE"));
    QCOMPARE(folder.HandOffFileBytes(), AppFolder::DatabaseBytes({Bytes(path)}));
    QVERIFY(QFileInfo(folder.DatabasesPath()).isDir());
    // The database is only read; a command-line start leaves the current database path alone.
    QCOMPARE(AppFolder::ReadFile(path), AppFolder::DatabaseBytes(kThreeEntries));
    QCOMPARE(window.CurrentDatabasePath(), QString());
    QVERIFY(platform.messageBox.Requests().empty());
    QVERIFY(platform.dialogs.Requests().empty());
}

// A text that names no file still counts as a command line: the database window opens with the
// text in its title, only the DATABASE row in its list and no message.
void StartupSequenceTest::startWithTextThatNamesNoFileListsOnlyThePlaceholder() {
    AppFolder folder;
    TestPlatform platform;
    platform.context.folder = folder.Path();
    const std::string missing = Bytes(folder.FilePath(QStringLiteral("Nowhere/none.dtb")));
    platform.context.commandLine = missing;

    frmMain window(platform.Get());
    window.Load();

    frmDTB* database = window.DatabaseWindow();
    QVERIFY(database != nullptr);
    QVERIFY(database->isVisible());
    QVERIFY(!window.isVisible());
    QCOMPARE(database->windowTitle(),
             QStringLiteral("Vexmoor -> ") + QFile::decodeName(missing.c_str()));
    QCOMPARE(EntriesOf(database->Entries()), std::vector<std::string>{"DATABASE"});
    QVERIFY(platform.messageBox.Requests().empty());
    // Trying to open the path must not create it.
    QVERIFY(!QFileInfo::exists(QFile::decodeName(missing.c_str())));
}

void StartupSequenceTest::argumentWithBlanksAndQuotesArrivesWhole_data() {
    QTest::addColumn<QString>("commandLine"); // "%1" stands for the application folder
    QTest::addColumn<bool>("namesTheDatabase");
    QTest::newRow("blanks") << QStringLiteral("%1/My Music/all of it.dtb") << true;
    // With a folder /tmp/a the text becomes "/tmp/a/My Music/all of it.dtb" with the quotes
    // included. It then starts with a quote and not a slash, so the database is not found and only
    // the DATABASE row is expected.
    QTest::newRow("quotes") << QStringLiteral("\"%1/My Music/all of it.dtb\"") << false;
    QTest::newRow("quote inside") << QStringLiteral("%1/My Music/all of it.dtb\" x") << false;
}

// The text is one path as given: quotes are part of it, so a quoted path names no file.
void StartupSequenceTest::argumentWithBlanksAndQuotesArrivesWhole() {
    QFETCH(QString, commandLine);
    QFETCH(bool, namesTheDatabase);
    AppFolder folder;
    QVERIFY(QDir().mkdir(folder.FilePath(QStringLiteral("My Music"))));
    folder.WriteDatabase(QStringLiteral("My Music/all of it.dtb"), kThreeEntries);
    // The folder's name is known only once this test has made it, so the rows carry %1 and it is
    // filled in here.
    const QString text = commandLine.arg(QFile::decodeName(folder.Path().c_str()));
    TestPlatform platform;
    platform.context.folder = folder.Path();
    platform.context.commandLine = Bytes(text);

    frmMain window(platform.Get());
    window.Load();

    frmDTB* database = window.DatabaseWindow();
    QVERIFY(database != nullptr);
    QVERIFY(database->isVisible());
    QCOMPARE(database->windowTitle(), QStringLiteral("Vexmoor -> ") + text);
    QCOMPARE(folder.HandOffFileBytes(), AppFolder::DatabaseBytes({Bytes(text)}));
    std::vector<std::string> expected = {"DATABASE"};
    if (namesTheDatabase) {
        expected.insert(expected.end(), kThreeEntries.begin(), kThreeEntries.end());
    }
    QCOMPARE(EntriesOf(database->Entries()), expected);
}

void StartupSequenceTest::plainStartAfterAStartWithAnArgumentEmptiesTheHandOff() {
    AppFolder folder;
    const QString path = folder.WriteDatabase(QStringLiteral("Three.dtb"), kThreeEntries);
    {
        // The first start has its own block, so its window and platform are gone before the second
        // start uses the same folder.
        TestPlatform platform;
        platform.context.folder = folder.Path();
        platform.context.commandLine = Bytes(path);
        frmMain window(platform.Get());
        window.Load();
        // Shows that the file held a path beforehand; without this, the empty line at the end
        // would not prove that the second start replaced anything.
        QCOMPARE(folder.HandOffFileBytes(), AppFolder::DatabaseBytes({Bytes(path)}));
    }

    TestPlatform platform;
    platform.context.folder = folder.Path();
    frmMain window(platform.Get());
    window.Load();

    QCOMPARE(folder.HandOffFileBytes(), QByteArray("\r\n"));
    QVERIFY(window.isVisible());
    // A plain start does not even create the database window, which is stricter than it being
    // hidden.
    QCOMPARE(window.DatabaseWindow(), nullptr);
    QCOMPARE(AppFolder::ReadFile(path), AppFolder::DatabaseBytes(kThreeEntries));
}

void StartupSequenceTest::unwritableApplicationFolderShowsTheMainWindowInstead_data() {
    // The tests run as root in CI, and root writes into a read-only folder regardless of its
    // mode bits. These two ways of making Cmd.dat unwritable stop root as well: a folder that
    // does not exist cannot take any file, and a directory cannot be replaced by a file.
    QTest::addColumn<bool>("folderMissing");
    QTest::newRow("application folder missing") << true;
    QTest::newRow("Cmd.dat is a directory") << false;
}

// If Cmd.dat cannot be written, the start falls back to the main window without a message,
// although the command line names a database that exists.
void StartupSequenceTest::unwritableApplicationFolderShowsTheMainWindowInstead() {
    QFETCH(bool, folderMissing);
    AppFolder folder;
    const QString path = folder.WriteDatabase(QStringLiteral("Three.dtb"), kThreeEntries);
    TestPlatform platform;
    // A valid database, so that the unwritable hand-off is the only thing that can keep the
    // database window from opening.
    platform.context.commandLine = Bytes(path);
    QString applicationFolder = QFile::decodeName(folder.Path().c_str());
    if (folderMissing) {
        applicationFolder += QStringLiteral("/missing");
    } else {
        QVERIFY(QDir().mkdir(folder.FilePath(QStringLiteral("Cmd.dat"))));
    }
    platform.context.folder = Bytes(applicationFolder);

    frmMain window(platform.Get());
    window.Load();

    QVERIFY(window.isVisible());
    // Either outcome is accepted: the database window was never made, or it was made and stays
    // hidden.
    QVERIFY(window.DatabaseWindow() == nullptr || !window.DatabaseWindow()->isVisible());
    QVERIFY(platform.messageBox.Requests().empty());
    // The obstacle must still be there afterwards: start-up neither creates the application folder
    // nor replaces the directory that stands in Cmd.dat's place.
    if (folderMissing) {
        QVERIFY(!QFileInfo::exists(applicationFolder));
    } else {
        QVERIFY(QFileInfo(folder.FilePath(QStringLiteral("Cmd.dat"))).isDir());
    }
    QCOMPARE(AppFolder::ReadFile(path), AppFolder::DatabaseBytes(kThreeEntries));
}

// An installed program keeps its state files in the user's data folder and the databases in the
// documents folder: start-up makes the database folder there, and no Databases beside the
// state files.
void StartupSequenceTest::databasesLiveWhereTheContextSays() {
    AppFolder folder;
    // A second temporary folder plays the documents folder, so a database folder made in the wrong
    // place shows up.
    AppFolder documents;
    TestPlatform platform;
    platform.context.folder = folder.Path();
    // This subfolder does not exist yet; start-up has to make it. The tests that leave
    // databaseFolder unset get Databases in the application folder instead.
    platform.context.databaseFolder = documents.Path() + "/Tessaryn";

    const StartupState state = RunStartupSequence(platform.context);

    QCOMPARE(state.folders.PathFix, folder.Path());
    QCOMPARE(state.folders.MainDataPath, documents.Path() + "/Tessaryn");
    QCOMPARE(state.folders.HandOffFile, Bytes(folder.FilePath(QStringLiteral("Cmd.dat"))));
    QVERIFY(QFileInfo(documents.FilePath(QStringLiteral("Tessaryn"))).isDir());
    QVERIFY(!QFileInfo::exists(folder.DatabasesPath()));
    QCOMPARE(folder.HandOffFileBytes(), QByteArray("\r\n"));
}

QTEST_MAIN(StartupSequenceTest)
#include "StartupSequenceTest.moc"
