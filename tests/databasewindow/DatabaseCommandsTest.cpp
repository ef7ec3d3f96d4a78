// The database window's nine commands, driven through real buttons and menu items, with the
// dialogs, message boxes and the shell scripted. Every check on a file is byte for byte.
#include "support/AppFolder.h"
#include "support/Session.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

using Entries = std::vector<std::string>;

namespace {

// The tests compare these texts character by character with what the window shows, so a change of
// wording in the program needs the same change here. The two database filters differ by one space
// before the bracket, which is why they are separate constants.
const QString kAddFileTitle = QStringLiteral("Datei hinzufügen ...");
const QString kAddFileFilter = QStringLiteral("Alle Dateien (*.*)|*.*");
const QString kSaveAsTitle = QStringLiteral("Save Database as ...");
const QString kSaveAsFilter = QStringLiteral("All Databases(*.dtb)|*.dtb");
const QString kOpenTitle = QStringLiteral("Open Database ...");
const QString kOpenFilter = QStringLiteral("All Databases (*.dtb)|*.dtb");
const QString kBackQuestion = QStringLiteral("Do you want to save any changes in the Database?");
const QString kClearQuestion =
    QStringLiteral("Are sou sure? The content of the Database is going to be killed!");

// Builds the expected reason from an errno value through the standard library, so the tests name
// ENOENT or EISDIR and hold no system text of their own.
QString Reason(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// Checks that the session holds a single message and that it is a failure warning. An empty path
// or reason matches any text, because every string contains the empty one, so a caller with
// nothing to name passes QString(). A failed check leaves only this helper: a caller that must not
// go on afterwards has to ask QTest::currentTestFailed().
void VerifyOneFailure(const Session& session, const QString& path, const QString& reason) {
    QCOMPARE(session.Messages().size(), 1u);
    const MessageRequest& box = session.Messages().front();
    QCOMPARE(box.buttons, MessageBox::Buttons::Ok);
    QCOMPARE(box.icon, MessageBox::Icon::Warning);
    QCOMPARE(box.title, QString());
    QVERIFY2(box.text.contains(path), qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    // A failure must not read as a measured size.
    QVERIFY2(!box.text.startsWith(QStringLiteral("The selected file has size")),
             qPrintable(box.text));
}

// The initial folder is part of the check because it depends on what was chosen earlier in the
// session. As in VerifyOneFailure, a mismatch marks the test as failed but does not stop the
// caller.
void VerifyDialog(const DialogRequest& request, FileDialog::Kind kind, const QString& title,
                  const QString& filter, const QString& initialFolder) {
    QCOMPARE(request.kind, kind);
    QCOMPARE(request.title, title);
    QCOMPARE(request.filter, filter);
    QCOMPARE(request.initialFolder, initialFolder);
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the suffix _data first to fill
// the table for its namesake. Each test builds its own Session, so neither tests nor table rows
// share windows, queued answers or files. Answers for dialogs and message boxes must be queued
// before the command that asks for them, because the checks follow directly after the trigger or
// click.
class DatabaseCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void saveWritesTheListToTheCurrentDatabase_data();
    void saveWritesTheListToTheCurrentDatabase();
    void saveAsWritesTheChosenFileAndLeavesTheCurrentDatabase();
    void addFileKeepsItsOwnDialogAndAddsPathBytes();
    void saveAsUsesANameWithoutExtensionAsTyped();

    void commandLineStartSaveAsWritesThePlaceholderFirst();
    void commandLineSaveBackKeepsTheFile_data();
    void commandLineSaveBackKeepsTheFile();
    void commandLineStartSaveAsksForAName_data();
    void commandLineStartSaveAsksForAName();
    void commandLineStartCancelledNameWritesNothing_data();
    void commandLineStartCancelledNameWritesNothing();
    void commandLineStartClearEmptiesTheListOnly();

    void backAsksAndChangesWindows_data();
    void backAsksAndChangesWindows();
    void clearDatabase_data();
    void clearDatabase();
    void clearThenSaveGivesAnEmptyFile();

    void openDatabaseReplacesTheList_data();
    void openDatabaseReplacesTheList();
    void cancelledDialogsChangeNothing_data();
    void cancelledDialogsChangeNothing();

    void writeFailuresAreReported_data();
    void writeFailuresAreReported();
    void lookupFailuresAreReported_data();
    void lookupFailuresAreReported();

    void fileSizeInfoShowsTheTrueSize_data();
    void fileSizeInfoShowsTheTrueSize();
    void openFileHandsTheStoredPathToTheShell_data();
    void openFileHandsTheStoredPathToTheShell();

    void closingEndsTheProgramWithoutSaving_data();
    void closingEndsTheProgramWithoutSaving();
};

// From the menu, or by Ctrl+S wherever the focus is in the window.
void DatabaseCommandsTest::saveWritesTheListToTheCurrentDatabase_data() {
    // An empty value means the menu item; anything else is the object name of the widget that gets
    // the focus before Ctrl+S.
    QTest::addColumn<QString>("how");
    QTest::newRow("File > Save") << QString();
    QTest::newRow("Ctrl+S on the list") << QStringLiteral("List1");
    QTest::newRow("Ctrl+S on a button") << QStringLiteral("Command5");
}

void DatabaseCommandsTest::saveWritesTheListToTheCurrentDatabase() {
    QFETCH(QString, how);
    Session s(Session::Folder::WithDatabases);
    const QString music =
        s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a", "/b"});
    s.OpenThroughMain(music);
    QVERIFY(s.Dtb().isVisible());
    QCOMPARE(s.Listed(), (Entries{"/a", "/b"}));

    s.AddFile(QStringLiteral("/c d/e.mp3"));
    // Counted after AddFile, which opens a dialog itself. The later comparison then shows that
    // saving to a current database opens none.
    const std::size_t dialogs = s.DialogCount();
    if (how.isEmpty()) {
        Action(s.Dtb(), "mnuSave")->trigger();
    } else {
        // Qt fires a window's shortcuts only while that window is active, so the test waits for
        // activation before it sends the key.
        s.Dtb().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.Dtb()));
        // The temporary byte array lives until the end of this statement, so the pointer is valid
        // during the call but must not be kept.
        auto* target = Named<QWidget>(s.Dtb(), how.toLatin1().constData());
        target->setFocus();
        QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    }

    // The added path stands last, after the two entries read from the file, so the order of the
    // list is the order in the file.
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({"/a", "/b", "/c d/e.mp3"}));
    QCOMPARE(s.DialogCount(), dialogs);
    QVERIFY(s.Messages().empty());
    QCOMPARE(s.main->CurrentDatabasePath(), music);
}

void DatabaseCommandsTest::saveAsWritesTheChosenFileAndLeavesTheCurrentDatabase() {
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);
    const QString caption = s.Dtb().windowTitle();
    s.AddFile(QStringLiteral("/b"));

    // No such file exists yet, so Save as has to create it.
    const QString other = s.folder.FilePath(QStringLiteral("Databases/Other.dtb"));
    s.platform.dialogs.QueueChoice(other);
    Action(s.Dtb(), "saveas")->trigger();
    VerifyDialog(s.LastDialog(), FileDialog::Kind::Save, kSaveAsTitle, kSaveAsFilter,
                 s.folder.DatabasesPath());
    QCOMPARE(AppFolder::ReadFile(other), AppFolder::DatabaseBytes({"/a", "/b"}));
    // The list already holds /b, yet the current database keeps its old content: Save as writes to
    // the chosen file alone.
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({"/a"}));
    QCOMPARE(s.main->CurrentDatabasePath(), music);
    QCOMPARE(s.Dtb().windowTitle(), caption);

    // Save goes on writing to the current database, not to the file just written.
    s.AddFile(QStringLiteral("/c"));
    // Title and filter are those of Add file again, but the dialog now starts in the databases
    // folder, where the Save as choice lay. Without an earlier choice the expected start folder is
    // empty, as addFileKeepsItsOwnDialogAndAddsPathBytes checks.
    VerifyDialog(s.LastDialog(), FileDialog::Kind::Open, kAddFileTitle, kAddFileFilter,
                 s.folder.DatabasesPath());
    Action(s.Dtb(), "mnuSave")->trigger();
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({"/a", "/b", "/c"}));
    QCOMPARE(AppFolder::ReadFile(other), AppFolder::DatabaseBytes({"/a", "/b"}));
    QVERIFY(s.Messages().empty());
}

void DatabaseCommandsTest::addFileKeepsItsOwnDialogAndAddsPathBytes() {
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {});
    s.OpenThroughMain(music);

    const QString umlaut = QStringLiteral("/home/jürgen/Lieder für dich.mp3");
    s.AddFile(umlaut);
    VerifyDialog(s.LastDialog(), FileDialog::Kind::Open, kAddFileTitle, kAddFileFilter, QString());
    // The same path is added a second time on purpose: the list keeps duplicates, and the save
    // writes both.
    s.AddFile(umlaut);

    const std::string bytes = Bytes(umlaut);
    // Each ü becomes the two UTF-8 bytes c3 bc. A hex escape in a literal runs on as long as hex
    // digits follow; here the letter r ends it. A name with a letter from a to f after the umlaut
    // would need the literal split in two.
    QCOMPARE(bytes, std::string("/home/j\xc3\xbcrgen/Lieder f\xc3\xbcr dich.mp3"));
    QCOMPARE(s.Listed(), (Entries{bytes, bytes}));
    // Nothing reaches the file before a save.
    QCOMPARE(AppFolder::ReadFile(music), QByteArray());
    Action(s.Dtb(), "mnuSave")->trigger();
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({bytes, bytes}));
}

// The filter names *.dtb, but a typed name is taken literally: choosing Plain creates Plain and no
// Plain.dtb.
void DatabaseCommandsTest::saveAsUsesANameWithoutExtensionAsTyped() {
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);

    const QString plain = s.folder.FilePath(QStringLiteral("Databases/Plain"));
    s.platform.dialogs.QueueChoice(plain);
    Action(s.Dtb(), "saveas")->trigger();

    QCOMPARE(AppFolder::ReadFile(plain), AppFolder::DatabaseBytes({"/a"}));
    QVERIFY(!QFile::exists(plain + QStringLiteral(".dtb")));
}

// A start with a file on the command line puts the row DATABASE in front of the file's entries and
// leaves the current database path empty. Save as writes the list as it stands, that row included.
void DatabaseCommandsTest::commandLineStartSaveAsWritesThePlaceholderFirst() {
    Session s(Session::Folder::WithDatabases);
    const QString given =
        s.folder.WriteDatabase(QStringLiteral("Databases/Given.dtb"), {"/x", "/y"});
    s.StartWithCommandLine(given);
    QVERIFY(s.Dtb().isVisible());
    QCOMPARE(s.Listed(), (Entries{"DATABASE", "/x", "/y"}));

    const QString copy = s.folder.FilePath(QStringLiteral("Databases/Copy.dtb"));
    s.platform.dialogs.QueueChoice(copy);
    Action(s.Dtb(), "saveas")->trigger();
    QCOMPARE(AppFolder::ReadFile(copy), AppFolder::DatabaseBytes({"DATABASE", "/x", "/y"}));
    QCOMPARE(AppFolder::ReadFile(given), AppFolder::DatabaseBytes({"/x", "/y"}));
    // Choosing a name in Save as does not make that file the current database, even when there was
    // none before.
    QCOMPARE(s.main->CurrentDatabasePath(), QString());
}

// Registers the vector with Qt's meta type system, through which addColumn and QFETCH store and
// read the table cells. The macro specialises a Qt template, so it has to stand at global scope
// and not inside the unnamed namespace.
Q_DECLARE_METATYPE(Entries)

void DatabaseCommandsTest::commandLineSaveBackKeepsTheFile_data() {
    // inFile is the content before the first run, and saved is what the file must hold after every
    // save in every run. Row numbers in removedRow count the placeholder as row 0.
    QTest::addColumn<Entries>("inFile");
    QTest::addColumn<int>("removedRow"); // by Delete in the first run; -1: none
    QTest::addColumn<bool>("viaBack");
    QTest::addColumn<Entries>("saved");
    QTest::newRow("Save") << Entries{"/x", "/y"} << -1 << false << Entries{"/x", "/y"};
    QTest::newRow("Back answered Yes") << Entries{"/x", "/y"} << -1 << true << Entries{"/x", "/y"};
    // The placeholder is known by its place, not its text.
    QTest::newRow("the file's first entry reads DATABASE")
        << Entries{"DATABASE", "/x"} << -1 << false << Entries{"DATABASE", "/x"};
    // The list starts as DATABASE, DATABASE, /x. Deleting row 0 leaves DATABASE, /x, and both are
    // now the user's own entries. A save that dropped the first row regardless, or matched on the
    // text, would lose one of them.
    QTest::newRow("placeholder removed: nothing is left out")
        << Entries{"DATABASE", "/x"} << 0 << false << Entries{"DATABASE", "/x"};
    // The list starts as DATABASE, /x, /y, /z, so row 2 is /y. The placeholder is still at the top
    // and is left out, which gives /x, /z.
    QTest::newRow("an entry removed below the placeholder")
        << Entries{"/x", "/y", "/z"} << 2 << true << Entries{"/x", "/z"};
}

// Opened from a file manager and saved back through the dialog that starts at the file, again
// and again, over several runs: the file ends as the user's own entries, byte for byte.
void DatabaseCommandsTest::commandLineSaveBackKeepsTheFile() {
    QFETCH(Entries, inFile);
    QFETCH(int, removedRow);
    QFETCH(bool, viaBack);
    QFETCH(Entries, saved);
    // The file lies outside the session's folder because it has to outlive the three sessions of
    // the loop.
    QTemporaryDir lists;
    QVERIFY(lists.isValid());
    const QString given = lists.filePath(QStringLiteral("Given.dtb"));
    AppFolder::WriteFile(given, AppFolder::DatabaseBytes(inFile));

    // Repeated runs show that nothing piles up: if a save wrote the placeholder back, the file
    // would start with one more DATABASE after each run.
    for (int run = 0; run < 3; ++run) {
        Session s(Session::Folder::WithDatabases);
        s.StartWithCommandLine(given);
        // The row is deleted in the first run only. The later runs open the saved file, get a new
        // placeholder and must still end with the same bytes.
        if (run == 0 && removedRow >= 0) {
            s.Dtb().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&s.Dtb()));
            List(s.Dtb(), "List1")->setFocus();
            s.Select(removedRow);
            QTest::keyClick(List(s.Dtb(), "List1"), Qt::Key_Delete);
            QCOMPARE(s.Listed().size(), inFile.size()); // the placeholder and all but one
        }
        // Taken after the deletion, so it is the list that the saves below must leave unchanged.
        const Entries listed = s.Listed();
        // Two saves in one run show that the first does not change how the second treats the
        // placeholder. Back hides the window after the first round, but click() needs only an
        // enabled button, so the second round still works.
        for (int save = 0; save < 2; ++save) {
            // Each save needs its own answer: there is no current database, and saving back to the
            // opened file does not set one.
            s.platform.dialogs.QueueChoice(given);
            if (viaBack) {
                s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
                Button(s.Dtb(), "Command4")->click();
            } else {
                Action(s.Dtb(), "mnuSave")->trigger();
            }
            // The dialog proposes the file name of the database given on the command line, without
            // its folder.
            QCOMPARE(s.LastDialog().suggestedName, QStringLiteral("Given.dtb"));
            QCOMPARE(AppFolder::ReadFile(given), AppFolder::DatabaseBytes(saved));
            QCOMPARE(s.Listed(), listed); // the placeholder stays in the list
        }
        QVERIFY(s.platform.dialogs.AllAnswersUsed());
        // Back asks its question once per save, which makes two; Save asks through the file dialog
        // alone and shows no message box.
        QCOMPARE(s.Messages().size(), viaBack ? 2u : 0u);

        // Save Database as writes the whole list, to the opened file too.
        s.platform.dialogs.QueueChoice(given);
        Action(s.Dtb(), "saveas")->trigger();
        QCOMPARE(AppFolder::ReadFile(given), AppFolder::DatabaseBytes(listed));
        // Save as has just written the placeholder into the file. Without putting the expected
        // content back, the next run would list one DATABASE too many.
        AppFolder::WriteFile(given, AppFolder::DatabaseBytes(saved));
    }
}

void DatabaseCommandsTest::commandLineStartSaveAsksForAName_data() {
    QTest::addColumn<bool>("viaBack");
    QTest::newRow("Save") << false;
    QTest::newRow("Back answered Yes") << true;
}

// With no current database a save would go nowhere; it asks for a name as Save as does.
void DatabaseCommandsTest::commandLineStartSaveAsksForAName() {
    QFETCH(bool, viaBack);
    Session s(Session::Folder::WithDatabases);
    const QString given = s.folder.WriteDatabase(QStringLiteral("Databases/Given.dtb"), {"/x"});
    s.StartWithCommandLine(given);
    s.AddFile(QStringLiteral("/z"));

    // This name differs from the opened file, and that decides the expected content below.
    const QString named = s.folder.FilePath(QStringLiteral("Databases/Named.dtb"));
    s.platform.dialogs.QueueChoice(named);
    if (viaBack) {
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command4")->click();
    } else {
        Action(s.Dtb(), "mnuSave")->trigger();
    }

    VerifyDialog(s.LastDialog(), FileDialog::Kind::Save, kSaveAsTitle, kSaveAsFilter,
                 s.folder.DatabasesPath());
    // Saved under a new name, the list is written whole, placeholder included. Only a save back to
    // the opened file leaves the placeholder out, as commandLineSaveBackKeepsTheFile checks.
    QCOMPARE(AppFolder::ReadFile(named), AppFolder::DatabaseBytes({"DATABASE", "/x", "/z"}));
    QCOMPARE(AppFolder::ReadFile(given), AppFolder::DatabaseBytes({"/x"}));
    QCOMPARE(s.main->CurrentDatabasePath(), QString());
    QCOMPARE(s.platform.dialogs.Unexpected(), 0);
    // Back shows the main window and hides this one, while Save leaves the windows as they are.
    QCOMPARE(s.main->isVisible(), viaBack);
    QCOMPARE(s.Dtb().isVisible(), !viaBack);
    // Only the Back question was asked; the save itself reported nothing.
    QCOMPARE(s.Messages().size(), viaBack ? 1u : 0u);
}

void DatabaseCommandsTest::commandLineStartCancelledNameWritesNothing_data() {
    // Both tests share one table, so a row added there runs here too.
    commandLineStartSaveAsksForAName_data();
}

void DatabaseCommandsTest::commandLineStartCancelledNameWritesNothing() {
    QFETCH(bool, viaBack);
    Session s(Session::Folder::WithDatabases);
    const QString given = s.folder.WriteDatabase(QStringLiteral("Databases/Given.dtb"), {"/x"});
    s.StartWithCommandLine(given);
    s.AddFile(QStringLiteral("/z"));
    // Taken when the setup is complete, so the comparison below covers nothing but the cancelled
    // save.
    const auto before = s.folder.Snapshot();

    s.platform.dialogs.QueueCancel();
    if (viaBack) {
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command4")->click();
    } else {
        Action(s.Dtb(), "mnuSave")->trigger();
    }

    QCOMPARE(s.LastDialog().kind, FileDialog::Kind::Save);
    // The queued cancel must have been used up. Otherwise the unchanged folder could simply mean
    // that no dialog was opened.
    QVERIFY(s.platform.dialogs.AllAnswersUsed());
    QCOMPARE(s.folder.Snapshot(), before);
    QCOMPARE(s.Listed(), (Entries{"DATABASE", "/x", "/z"}));
    // The windows change over all the same.
    QCOMPARE(s.main->isVisible(), viaBack);
    QCOMPARE(s.Dtb().isVisible(), !viaBack);
}

// Clear removes the placeholder row along with the entries. With no current database there is no
// file to empty, and unlike Save the command does not ask for a name: the folder stays unchanged
// and no dialog opens.
void DatabaseCommandsTest::commandLineStartClearEmptiesTheListOnly() {
    Session s(Session::Folder::WithDatabases);
    const QString given = s.folder.WriteDatabase(QStringLiteral("Databases/Given.dtb"), {"/x"});
    s.StartWithCommandLine(given);
    const auto before = s.folder.Snapshot();

    s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
    Button(s.Dtb(), "Command6")->click();

    QCOMPARE(s.Listed(), Entries{});
    QCOMPARE(s.folder.Snapshot(), before);
    QCOMPARE(s.Messages().size(), 1u); // the question, and no failure message
    QCOMPARE(s.DialogCount(), 0u);
}

void DatabaseCommandsTest::backAsksAndChangesWindows_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes saves") << true;
    QTest::newRow("No writes nothing") << false;
}

void DatabaseCommandsTest::backAsksAndChangesWindows() {
    QFETCH(bool, yes);
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);
    s.AddFile(QStringLiteral("/b"));
    // Opening a database from the main window hides that window, so finding it visible after Back
    // shows a real change.
    QVERIFY(!s.main->isVisible());

    s.platform.messageBox.QueueAnswer(yes ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    Button(s.Dtb(), "Command4")->click();

    QCOMPARE(s.Messages().size(), 1u);
    const MessageRequest& question = s.Messages().front();
    QCOMPARE(question.text, kBackQuestion);
    QCOMPARE(question.title, QStringLiteral("Save changes?"));
    QCOMPARE(question.buttons, MessageBox::Buttons::YesNo);
    // Questions carry no icon; the warning icon belongs to failure messages.
    QCOMPARE(question.icon, MessageBox::Icon::None);
    // After No the added /b is missing from the file, although the list still holds it.
    QCOMPARE(AppFolder::ReadFile(music),
             yes ? AppFolder::DatabaseBytes({"/a", "/b"}) : AppFolder::DatabaseBytes({"/a"}));
    QVERIFY(s.main->isVisible());
    QVERIFY(!s.Dtb().isVisible());
    // A hidden window keeps its list.
    QCOMPARE(s.Listed(), (Entries{"/a", "/b"}));
}

void DatabaseCommandsTest::clearDatabase_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

// Clear acts on the list and on the current database at once, with no save needed; No leaves both
// untouched.
void DatabaseCommandsTest::clearDatabase() {
    QFETCH(bool, yes);
    Session s(Session::Folder::WithDatabases);
    const QString music =
        s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a", "/b", "/c"});
    s.OpenThroughMain(music);

    s.platform.messageBox.QueueAnswer(yes ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    Button(s.Dtb(), "Command6")->click();

    QCOMPARE(s.Messages().size(), 1u);
    const MessageRequest& question = s.Messages().front();
    QCOMPARE(question.text, kClearQuestion);
    QCOMPARE(question.title, QStringLiteral("Clear Database"));
    QCOMPARE(question.buttons, MessageBox::Buttons::YesNo);
    QCOMPARE(question.icon, MessageBox::Icon::None);
    if (yes) {
        QCOMPARE(s.Listed(), Entries{});
        // Clearing leaves a single line break in the file, not zero bytes, and reading the file
        // back still gives no entries. Saving an empty list writes zero bytes instead, as
        // clearThenSaveGivesAnEmptyFile checks.
        QCOMPARE(AppFolder::ReadFile(music), QByteArray("\r\n"));
        QCOMPARE(AppFolder::ReadEntries(music), Entries{});
    } else {
        QCOMPARE(s.Listed(), (Entries{"/a", "/b", "/c"}));
        QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({"/a", "/b", "/c"}));
    }
    QVERIFY(s.Dtb().isVisible());
}

void DatabaseCommandsTest::clearThenSaveGivesAnEmptyFile() {
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);
    s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
    Button(s.Dtb(), "Command6")->click();
    // The file holds the line break left by Clear at this point, so the empty content checked
    // below comes from this save.
    Action(s.Dtb(), "mnuSave")->trigger();

    // Checked apart from the content, since an empty result says little about whether the file is
    // there.
    QVERIFY(QFile::exists(music));
    QCOMPARE(AppFolder::ReadFile(music), QByteArray());
    QCOMPARE(s.Messages().size(), 1u);
}

void DatabaseCommandsTest::openDatabaseReplacesTheList_data() {
    QTest::addColumn<bool>("commandLineStart");
    QTest::newRow("after Open Database of the main window") << false;
    QTest::newRow("after a command-line start") << true;
}

void DatabaseCommandsTest::openDatabaseReplacesTheList() {
    QFETCH(bool, commandLineStart);
    Session s(Session::Folder::WithDatabases);
    const QString first = s.folder.WriteDatabase(QStringLiteral("Databases/First.dtb"), {"/old"});
    const QString three =
        s.folder.WriteDatabase(QStringLiteral("Databases/Three.dtb"), {"/1", "/2 two", "/3"});
    if (commandLineStart) {
        s.StartWithCommandLine(first);
    } else {
        s.OpenThroughMain(first);
    }
    // The list must hold something beforehand, or the check below could not tell replacing from
    // adding.
    QVERIFY(!s.Listed().empty());

    s.platform.dialogs.QueueChoice(three);
    Action(s.Dtb(), "open")->trigger();

    VerifyDialog(s.LastDialog(), FileDialog::Kind::Open, kOpenTitle, kOpenFilter,
                 s.folder.DatabasesPath());
    // Neither /old nor, after a command-line start, the placeholder is left over.
    QCOMPARE(s.Listed(), (Entries{"/1", "/2 two", "/3"}));
    QCOMPARE(s.Dtb().windowTitle(), QStringLiteral("Tessaryn -> Three.dtb"));
    // Opening a database from this window sets the current database. That ends the special case of
    // a command-line start: the save below goes straight to the file, with no answer queued for a
    // name.
    QCOMPARE(s.main->CurrentDatabasePath(), three);
    QVERIFY(s.Messages().empty());
    QVERIFY(s.Dtb().isVisible());
    QVERIFY(!s.main->isVisible());

    // From now on Save writes to the opened database.
    s.AddFile(QStringLiteral("/4"));
    Action(s.Dtb(), "mnuSave")->trigger();
    QCOMPARE(AppFolder::ReadFile(three), AppFolder::DatabaseBytes({"/1", "/2 two", "/3", "/4"}));
    QCOMPARE(AppFolder::ReadFile(first), AppFolder::DatabaseBytes({"/old"}));
}

namespace {
// Picks the command that gets the cancelled dialog. The switch has no default, so a value without
// a case would run nothing and fail on the dialog count.
enum class Cancelled { AddFile, SaveAs, OpenDatabase };
}

void DatabaseCommandsTest::cancelledDialogsChangeNothing_data() {
    QTest::addColumn<Cancelled>("command");
    QTest::newRow("Add file") << Cancelled::AddFile;
    QTest::newRow("Save Database as") << Cancelled::SaveAs;
    QTest::newRow("Open Database") << Cancelled::OpenDatabase;
}

void DatabaseCommandsTest::cancelledDialogsChangeNothing() {
    QFETCH(Cancelled, command);
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);
    // A first real choice, so a dialog that kept its old file name would have one to reuse.
    s.AddFile(QStringLiteral("/b"));
    s.platform.dialogs.QueueChoice(s.folder.FilePath(QStringLiteral("Databases/Kept.dtb")));
    Action(s.Dtb(), "saveas")->trigger();
    const QString caption = s.Dtb().windowTitle();
    // Taken after the Save as above, which has just created Kept.dtb.
    const auto before = s.folder.Snapshot();
    const std::size_t dialogs = s.DialogCount();

    s.platform.dialogs.QueueCancel();
    switch (command) {
    case Cancelled::AddFile:
        Button(s.Dtb(), "Command5")->click();
        break;
    case Cancelled::SaveAs:
        Action(s.Dtb(), "saveas")->trigger();
        break;
    case Cancelled::OpenDatabase:
        Action(s.Dtb(), "open")->trigger();
        break;
    }

    QCOMPARE(s.DialogCount(), dialogs + 1);
    QVERIFY(s.platform.dialogs.AllAnswersUsed());
    // If Add file fell back on an earlier choice, a third entry would show up here; for Open
    // Database the caption and the current path below would change.
    QCOMPARE(s.Listed(), (Entries{"/a", "/b"}));
    QCOMPARE(s.folder.Snapshot(), before);
    QCOMPARE(s.Dtb().windowTitle(), caption);
    QCOMPARE(s.main->CurrentDatabasePath(), music);
    QVERIFY(s.Messages().empty());
}

namespace {
enum class WriteFailure { Save, SaveAsMissingFolder, SaveAsOntoFolder, BackYes, Clear };
}

void DatabaseCommandsTest::writeFailuresAreReported_data() {
    QTest::addColumn<WriteFailure>("command");
    QTest::newRow("Save, folder of the current database gone") << WriteFailure::Save;
    QTest::newRow("Save as into a missing folder") << WriteFailure::SaveAsMissingFolder;
    QTest::newRow("Save as onto a folder") << WriteFailure::SaveAsOntoFolder;
    QTest::newRow("Back Yes, folder of the current database gone") << WriteFailure::BackYes;
    QTest::newRow("Clear Yes, folder of the current database gone") << WriteFailure::Clear;
}

void DatabaseCommandsTest::writeFailuresAreReported() {
    QFETCH(WriteFailure, command);
    Session s(Session::Folder::WithDatabases);
    // The database gets a subfolder of its own so that this can be removed while Databases stays,
    // which the case SaveAsOntoFolder needs as an existing folder.
    QVERIFY(QDir().mkpath(s.folder.FilePath(QStringLiteral("Databases/sub"))));
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/sub/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);
    // The window keeps its current path, but the folder is gone, so a write cannot create the file
    // and fails with ENOENT. This holds for every user, whereas a folder without write permission
    // would not stop root.
    QVERIFY(QDir(s.folder.FilePath(QStringLiteral("Databases/sub"))).removeRecursively());
    const auto before = s.folder.Snapshot();

    // These defaults fit the cases Save, BackYes and Clear, which all write to the current
    // database; the two Save as cases set their own path, and one its own error.
    QString failedPath = music;
    int error = ENOENT;
    switch (command) {
    case WriteFailure::Save:
        Action(s.Dtb(), "mnuSave")->trigger();
        break;
    case WriteFailure::SaveAsMissingFolder:
        failedPath = s.folder.FilePath(QStringLiteral("missing/New.dtb"));
        s.platform.dialogs.QueueChoice(failedPath);
        Action(s.Dtb(), "saveas")->trigger();
        break;
    case WriteFailure::SaveAsOntoFolder:
        failedPath = s.folder.DatabasesPath();
        // The chosen path is a folder that exists, and opening a folder for writing gives EISDIR.
        error = EISDIR;
        s.platform.dialogs.QueueChoice(failedPath);
        Action(s.Dtb(), "saveas")->trigger();
        break;
    case WriteFailure::BackYes:
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command4")->click();
        break;
    case WriteFailure::Clear:
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command6")->click();
        break;
    }

    // The question, if any, comes first; then exactly one failure message.
    std::vector<MessageRequest> messages = s.Messages();
    // Back and Clear ask before they write. Their question is taken off the copied list so that
    // the checks below are the same for all five cases; VerifyOneFailure reads the session's own
    // messages and would count the question too.
    const bool asked = command == WriteFailure::BackYes || command == WriteFailure::Clear;
    if (asked) {
        QVERIFY(!messages.empty());
        QCOMPARE(messages.front().buttons, MessageBox::Buttons::YesNo);
        messages.erase(messages.begin());
    }
    QCOMPARE(messages.size(), 1u);
    QCOMPARE(messages.front().buttons, MessageBox::Buttons::Ok);
    QCOMPARE(messages.front().icon, MessageBox::Icon::Warning);
    QCOMPARE(messages.front().title, QString());
    QVERIFY2(messages.front().text.contains(failedPath), qPrintable(messages.front().text));
    QVERIFY2(messages.front().text.contains(Reason(error)), qPrintable(messages.front().text));

    // A failed write leaves nothing behind: no partial file, and no missing folder created on the
    // way.
    QCOMPARE(s.folder.Snapshot(), before);
    // The command goes on after the message.
    QCOMPARE(s.Listed(), command == WriteFailure::Clear ? Entries{} : Entries{"/a"});
    QCOMPARE(s.main->isVisible(), command == WriteFailure::BackYes);
    QCOMPARE(s.Dtb().isVisible(), command != WriteFailure::BackYes);
}

namespace {
// Names the failing lookup of each table row. Three cases ask for a size, two open a file through
// the shell and one opens a database.
enum class LookupFailure {
    SizeNothingSelected,
    SizeNoSuchFile,
    SizeOfFolder,
    OpenFileMissing,
    OpenFileRefused,
    OpenMissingDatabase
};
}

void DatabaseCommandsTest::lookupFailuresAreReported_data() {
    QTest::addColumn<LookupFailure>("command");
    QTest::newRow("FileSize Info, nothing selected") << LookupFailure::SizeNothingSelected;
    QTest::newRow("FileSize Info, no such file") << LookupFailure::SizeNoSuchFile;
    QTest::newRow("FileSize Info, a folder") << LookupFailure::SizeOfFolder;
    QTest::newRow("Open File, no such file") << LookupFailure::OpenFileMissing;
    QTest::newRow("Open File, shell refuses") << LookupFailure::OpenFileRefused;
    QTest::newRow("Open Database, missing file") << LookupFailure::OpenMissingDatabase;
}

void DatabaseCommandsTest::lookupFailuresAreReported() {
    QFETCH(LookupFailure, command);
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);
    const QString missing = s.folder.FilePath(QStringLiteral("gone.txt"));
    const QString existing = s.folder.FilePath(QStringLiteral("here.txt"));
    AppFolder::WriteFile(existing, "x");

    QString failedPath;
    QString reason = Reason(ENOENT);
    // The database holds one entry, so the added path lands in row 1.
    auto selectAdded = [&](const QString& path) {
        s.AddFile(path);
        s.Select(1);
    };
    // The button becomes enabled some time after the selection changes, and click() on a disabled
    // button does nothing, so the helper waits. If the wait fails, only this lambda returns, and
    // the missing message then fails the test in VerifyOneFailure.
    auto clickOpenFile = [&] {
        QTRY_VERIFY(Button(s.Dtb(), "Command1")->isEnabled());
        Button(s.Dtb(), "Command1")->click();
    };
    switch (command) {
    case LookupFailure::SizeNothingSelected:
        // With nothing selected there is no path and no system error to name, so both stay empty
        // and only the form of the message is checked.
        reason = QString();
        List(s.Dtb(), "List1")->selectionModel()->clearSelection();
        Button(s.Dtb(), "Command2")->click();
        break;
    case LookupFailure::SizeNoSuchFile:
        failedPath = missing;
        selectAdded(missing);
        Button(s.Dtb(), "Command2")->click();
        break;
    case LookupFailure::SizeOfFolder:
        failedPath = s.folder.DatabasesPath();
        // A folder has a size of its own in the file system, but it must be reported as a failure
        // and not as a number.
        reason = Reason(EISDIR);
        selectAdded(failedPath);
        Button(s.Dtb(), "Command2")->click();
        break;
    case LookupFailure::OpenFileMissing:
        failedPath = missing;
        selectAdded(missing);
        clickOpenFile();
        break;
    case LookupFailure::OpenFileRefused:
        failedPath = existing;
        // The file exists, so there is no errno to quote; the refusal comes from the scripted
        // shell.
        reason = QString();
        s.platform.shell.accept = false;
        selectAdded(existing);
        clickOpenFile();
        break;
    case LookupFailure::OpenMissingDatabase:
        failedPath = s.folder.FilePath(QStringLiteral("Databases/Gone.dtb"));
        s.platform.dialogs.QueueChoice(failedPath);
        Action(s.Dtb(), "open")->trigger();
        break;
    }

    VerifyOneFailure(s, failedPath, reason);
    // A failed comparison inside the helper does not end this function, so the test has to leave
    // here by itself.
    if (QTest::currentTestFailed()) {
        return;
    }
    if (command == LookupFailure::OpenFileRefused) {
        // A refusal means that the shell did get the path. A missing file is noticed earlier, and
        // the shell is not called.
        QCOMPARE(s.platform.shell.opened, std::vector<std::string>{Bytes(existing)});
    } else {
        QVERIFY(s.platform.shell.opened.empty());
    }
    if (command == LookupFailure::OpenMissingDatabase) {
        // The command goes on: the list was emptied and the caption names the chosen file.
        QCOMPARE(s.Listed(), Entries{});
        QCOMPARE(s.Dtb().windowTitle(), QStringLiteral("Tessaryn -> Gone.dtb"));
        // Trying to open a missing database must not create it.
        QVERIFY(!QFile::exists(failedPath));
    }
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({"/a"}));
}

void DatabaseCommandsTest::fileSizeInfoShowsTheTrueSize_data() {
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty file") << qint64{0};
    QTest::newRow("512 bytes") << qint64{512};
    // The size is 5 * 2^30 + 1 = 5368709121 bytes. Cut to 32 bits it would read 1073741825, so a
    // narrow type anywhere on the way shows up. The 5 has to be a qint64 before the shift, as the
    // result does not fit an int.
    QTest::newRow("sparse, over 4 GiB") << (qint64{5} << 30) + 1;
}

void DatabaseCommandsTest::fileSizeInfoShowsTheTrueSize() {
    QFETCH(qint64, size);
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString path = files.filePath(QStringLiteral("measured file.bin"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Grows the file without writing data, so on a file system with sparse files the large row
        // takes hardly any space. The closing brace then closes the file before it is measured.
        QVERIFY(file.resize(size));
    }
    // Makes sure the file system really provided the size before the program is judged by it.
    QCOMPARE(QFileInfo(path).size(), size);

    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {});
    s.OpenThroughMain(music);
    s.AddFile(path);
    // The database starts empty, so the added path is row 0.
    List(s.Dtb(), "List1")->setCurrentIndex(s.Dtb().Entries().index(0, 0));
    Button(s.Dtb(), "Command2")->click();

    QCOMPARE(s.Messages().size(), 1u);
    const MessageRequest& box = s.Messages().front();
    // arg() without the L flag writes plain digits, so the largest row expects 5368709121 without
    // group separators.
    QCOMPARE(box.text, QStringLiteral("The selected file has size of %1 bytes").arg(size));
    QCOMPARE(box.buttons, MessageBox::Buttons::Ok);
    QCOMPARE(box.icon, MessageBox::Icon::None);
    QCOMPARE(box.title, QString());
}

void DatabaseCommandsTest::openFileHandsTheStoredPathToTheShell_data() {
    // Each row sets either name or entry. For a name, the test creates the file and expects its
    // full path unchanged, so the third column stays empty.
    QTest::addColumn<QString>("name");  // a file made in a temporary folder
    QTest::addColumn<QString>("entry"); // or, when set, this entry as typed
    QTest::addColumn<QString>("expected");
    // This row and the next five hold characters that a command line would split, expand or take
    // as an option. The path has to reach the shell as one unchanged string, double space
    // included.
    QTest::newRow("spaces") << QStringLiteral("my  song .mp3") << QString() << QString();
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" 'x'.txt") << QString() << QString();
    QTest::newRow("semicolon and pipe")
        << QStringLiteral("a;rm -rf x|cat.txt") << QString() << QString();
    QTest::newRow("command substitution")
        << QStringLiteral("$(touch pwned) `id`.txt") << QString() << QString();
    QTest::newRow("leading dash") << QStringLiteral("-n --help") << QString() << QString();
    QTest::newRow("umlaut") << QStringLiteral("Müller & Söhne.pdf") << QString() << QString();
    // A relative entry is resolved against the root folder and not the working directory, so tmp
    // becomes /tmp. The row relies on /tmp being there, because a missing path would be reported
    // instead of opened.
    QTest::newRow("relative entry from the root")
        << QString() << QStringLiteral("tmp") << QStringLiteral("/tmp");
}

void DatabaseCommandsTest::openFileHandsTheStoredPathToTheShell() {
    QFETCH(QString, name);
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    QTemporaryDir files;
    QVERIFY(files.isValid());
    if (entry.isEmpty()) {
        entry = files.filePath(name);
        expected = entry;
        AppFolder::WriteFile(entry, "content");
        QVERIFY(QFile::exists(entry));
    }

    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);
    s.AddFile(entry);
    // Adding a file does not select it, so the button is still disabled here.
    QVERIFY(!Button(s.Dtb(), "Command1")->isEnabled());
    List(s.Dtb(), "List1")->setCurrentIndex(s.Dtb().Entries().index(1, 0));
    QTRY_VERIFY(Button(s.Dtb(), "Command1")->isEnabled());
    Button(s.Dtb(), "Command1")->click();

    // Compares the whole list of calls, so a second call or a changed byte fails as well.
    QCOMPARE(s.platform.shell.opened, std::vector<std::string>{Bytes(expected)});
    QVERIFY(s.Messages().empty());
    // The list keeps the entry as it was typed: for the relative row it still holds tmp, although
    // the shell was given /tmp.
    QCOMPARE(s.Listed(), (Entries{"/a", Bytes(entry)}));
    // Hidden files count too, so opening must leave nothing new in the folder: one file if the
    // test made it there, none for the relative entry.
    QCOMPARE(QDir(files.path()).entryList(QDir::Files | QDir::Hidden).size(),
             entry.startsWith(files.path()) ? 1 : 0);
}

void DatabaseCommandsTest::closingEndsTheProgramWithoutSaving_data() {
    QTest::addColumn<bool>("byExit");
    QTest::newRow("Exit") << true;
    QTest::newRow("close box") << false;
}

void DatabaseCommandsTest::closingEndsTheProgramWithoutSaving() {
    QFETCH(bool, byExit);
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);
    s.AddFile(QStringLiteral("/unsaved"));
    const auto before = s.folder.Snapshot();

    // Run the command inside the program's event loop: ending the program ends that loop.
    QSignalSpy ending(qApp, &QCoreApplication::aboutToQuit);
    // A zero timer fires once exec() below is running. Capturing by reference is sound because
    // exec() returns before these locals go out of scope.
    QTimer::singleShot(0, s.main.get(), [&] {
        if (byExit) {
            Button(s.Dtb(), "Command3")->click();
        } else {
            s.Dtb().close();
        }
    });
    // If the command does not end the program, this ends the loop after five seconds with code 1,
    // and the check below fails instead of hanging. The timer is tied to the main window, so it
    // goes away with the session and cannot cut short the loop of the next row.
    QTimer::singleShot(5000, s.main.get(), [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(ending.size(), 1);

    // Both windows are gone and no question was asked, although /unsaved is in the list and not in
    // the file.
    QVERIFY(!s.Dtb().isVisible());
    QVERIFY(!s.main->isVisible());
    QVERIFY(s.Messages().empty());
    QCOMPARE(s.folder.Snapshot(), before);
}

// Supplies main() with the application object that the widgets need. Because the class with
// Q_OBJECT is defined in a source file, the generated moc code has to be included after it.
QTEST_MAIN(DatabaseCommandsTest)
#include "DatabaseCommandsTest.moc"
