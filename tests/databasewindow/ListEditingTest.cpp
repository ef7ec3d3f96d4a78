// What the database window's list does beyond the nine commands, through the whole window and
// real events: removing, opening, dropping, adding several files, finding, the first key and
// dimmed entries, and what each leaves in the file at the next save.
#include "support/AppFolder.h"
#include "support/Session.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/MissingFileDelegate.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <string>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

using Entries = std::vector<std::string>;

namespace {

// These strings are compared whole with what the window passed to the dialog, so a change of
// wording, spacing or language in the window has to be made here as well.
const QString kAddFileTitle = QStringLiteral("Datei hinzufügen ...");
const QString kAddFileFilter = QStringLiteral("Alle Dateien (*.*)|*.*");
const QString kSaveAsTitle = QStringLiteral("Save Database as ...");
const QString kSaveAsFilter = QStringLiteral("All Databases(*.dtb)|*.dtb");

// Keys reach the list, and Delete its shortcut, only in the active window.
void Activate(QWidget& window) {
    // Activation is only requested here and arrives later as an event, so the wait has to come
    // before the first key is sent. A timeout warns and goes on; the test then fails at the
    // comparison that missed its key.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        qWarning("the database window did not become active");
    }
    List(window, "List1")->setFocus();
}

QListView& TheList(const Session& s) {
    return *List(s.Dtb(), "List1");
}

// Gives the row only when exactly one index is selected; no selection and several selected rows
// both give -1.
int SelectedRow(const Session& s) {
    const QModelIndexList selected = TheList(s).selectionModel()->selectedIndexes();
    return selected.size() == 1 ? selected.constFirst().row() : -1;
}

// The point is in the viewport's coordinates, so it belongs with events sent to `viewport()`, not
// to the view. The row has to exist and be in view, or the point hits nothing.
QPoint RowCentre(const Session& s, int row) {
    return TheList(s).visualRect(s.Dtb().Entries().index(row, 0)).center();
}

// The events a real double-click delivers: press, release, double-click, release.
void DoubleClick(QWidget* widget, QPoint at) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Chooses "Remove from List" in the list's context menu, opened over `row`.
void RemoveThroughContextMenu(const Session& s, int row) {
    // The timer is set before the event is sent because an open context menu runs its own event
    // loop: `sendEvent` returns only once the menu has closed, and the zero timer fires inside
    // that loop.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return; // no menu: the list is left as it was, which the caller sees
        }
        // The action is looked up by its text, so a renamed or absent one triggers nothing and the
        // caller's comparison of the list fails.
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Remove from List")) {
                action->trigger();
            }
        }
        // Triggering an action from code leaves the menu open. Without this close its loop would
        // go on and `sendEvent` below would not return.
        menu->close();
    });
    QWidget* viewport = TheList(s).viewport();
    const QPoint at = RowCentre(s, row);
    // The event carries the same point twice, in the viewport's coordinates to find the row and in
    // global ones to place the menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
}

// Enter, move and drop over the list, as a file manager's drag delivers them; whether the drop
// cursor said yes all the way.
bool DropOnTheList(const Session& s, const QMimeData& mime) {
    QWidget* viewport = TheList(s).viewport();
    // Below the last row: the files are appended.
    const QPoint at(10, viewport->height() - 3);
    // Move is offered beside Copy, so the window has a choice and the action it settles on can be
    // checked. A drag source may delete its files after a Move, which adding them to a list must
    // not cause.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // The drop is sent even when enter or move was refused, which a real drag would not do. The
    // refused cases therefore also show that a drop arriving anyway adds nothing.
    QDropEvent drop(QPointF(at), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return enter.isAccepted() && move.isAccepted() && drop.isAccepted() &&
           drop.dropAction() == Qt::CopyAction;
}

// Makes a file of one byte, enough for it to exist. The directory is removed with its
// `QTemporaryDir`, so the tests declare that before the session and it outlives the window.
QString Touch(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    AppFolder::WriteFile(path, "x");
    return path;
}

} // namespace

// Each test builds its own session and database file, so nothing carries over between tests or
// rows. The usual course is to write a database, open it, act through real events, compare the
// list, then read the file's bytes to see whether the change stayed in memory. Qt Test runs a slot
// once for each row of the slot of the same name ending in `_data`, so the two names must stay in
// step.
class ListEditingTest : public QObject {
    Q_OBJECT

private slots:
    void removingChangesOnlyTheListUntilSave_data();
    void removingChangesOnlyTheListUntilSave();
    void deleteUntilEmptyAndOpenFileFollowsTheSelection();

    void doubleClickAndReturnDoWhatOpenFileDoes_data();
    void doubleClickAndReturnDoWhatOpenFileDoes();

    void dropsOnTheWindow_data();
    void dropsOnTheWindow();

    void addFileTakesSeveralFiles_data();
    void addFileTakesSeveralFiles();

    void commandLineStartSaveStartsAtTheOpenedFile_data();
    void commandLineStartSaveStartsAtTheOpenedFile();

    void typingFindsWithoutSettingOffCommands();
    void firstKeySelectsCountingFromTheFirstRow_data();
    void firstKeySelectsCountingFromTheFirstRow();
    void entriesWhoseFileIsGoneAreDimmed();
};

// Both ways of removing share one set of expectations: they have to leave the same list, the same
// selection and the same file.
void ListEditingTest::removingChangesOnlyTheListUntilSave_data() {
    QTest::addColumn<bool>("throughMenu");
    QTest::newRow("Delete") << false;
    QTest::newRow("Remove from List") << true;
}

void ListEditingTest::removingChangesOnlyTheListUntilSave() {
    QFETCH(bool, throughMenu);
    Session s(Session::Folder::WithDatabases);
    const QString music =
        s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a", "/b", "/c"});
    s.OpenThroughMain(music);
    Activate(s.Dtb());

    // Row 1 is the middle one of three, so removing a neighbour by mistake would show. The menu is
    // opened over this same row.
    s.Select(1);
    if (throughMenu) {
        RemoveThroughContextMenu(s, 1);
    } else {
        QTest::keyClick(&TheList(s), Qt::Key_Delete);
    }
    QCOMPARE(s.Listed(), (Entries{"/a", "/c"}));
    // "/c" has moved up from row 2 to row 1 and is now selected: the selection keeps its row
    // number, not its entry.
    QCOMPARE(SelectedRow(s), 1);
    // The file is read before the save, while it must still hold all three entries. Read only
    // afterwards, it could not tell a removal that writes at once from one that waits.
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({"/a", "/b", "/c"}));

    // No dialog answer is queued: a list opened through the main window is saved straight back to
    // its file.
    Action(s.Dtb(), "mnuSave")->trigger();
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({"/a", "/c"}));
    QVERIFY(s.Messages().empty());
}

void ListEditingTest::deleteUntilEmptyAndOpenFileFollowsTheSelection() {
    Session s(Session::Folder::WithDatabases);
    const QString given = s.folder.WriteDatabase(QStringLiteral("Databases/Given.dtb"), {"/x"});
    // A command-line start puts "DATABASE" above the file's entries, so rows in the list are one
    // ahead of the file: "/x" is its first entry but stands on row 1.
    s.StartWithCommandLine(given);
    QCOMPARE(s.Listed(), (Entries{"DATABASE", "/x"}));
    Activate(s.Dtb());
    QPushButton* openFile = Button(s.Dtb(), "Command1");

    // The placeholder is an entry like any other.
    s.Select(0);
    QTest::keyClick(&TheList(s), Qt::Key_Delete);
    QCOMPARE(s.Listed(), (Entries{"/x"}));
    // "/x" has slid from row 1 to row 0 and taken the selection, so the next Delete needs no new
    // `Select`.
    QCOMPARE(SelectedRow(s), 0);
    // The button is polled because its state may follow the selection only after a turn of the
    // event loop.
    QTRY_VERIFY(openFile->isEnabled());

    // On the last row the selection goes to the new last one, and with the list empty, to none.
    QTest::keyClick(&TheList(s), Qt::Key_Delete);
    QCOMPARE(s.Listed(), Entries{});
    QCOMPARE(SelectedRow(s), -1);
    QTRY_VERIFY(!openFile->isEnabled());
    // The list is empty, but nothing was saved, so the file keeps its entry.
    QCOMPARE(AppFolder::ReadFile(given), AppFolder::DatabaseBytes({"/x"}));
}

// Where the file is gone the shell is still set to accept, so the message expected in those rows
// comes from the missing file and not from a refusal.
void ListEditingTest::doubleClickAndReturnDoWhatOpenFileDoes_data() {
    QTest::addColumn<bool>("byReturn");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("shellAccepts");
    QTest::newRow("double-click, opened") << false << true << true;
    QTest::newRow("Return, opened") << true << true << true;
    QTest::newRow("double-click, file gone") << false << false << true;
    QTest::newRow("Return, file gone") << true << false << true;
    QTest::newRow("double-click, no program") << false << true << false;
}

// The expectation is not spelled out but measured: Open File is clicked first, what it opened and
// told is recorded, and the key or double-click must then add exactly the same again. A change to
// what Open File does is thus followed here without an edit, apart from the message count checked
// after the click.
void ListEditingTest::doubleClickAndReturnDoWhatOpenFileDoes() {
    QFETCH(bool, byReturn);
    QFETCH(bool, fileExists);
    QFETCH(bool, shellAccepts);
    QTemporaryDir files;
    const QString path = fileExists ? Touch(files, QStringLiteral("song.mp3"))
                                    : files.filePath(QStringLiteral("gone.mp3"));
    Session s(Session::Folder::WithDatabases);
    s.platform.shell.accept = shellAccepts;
    // The entry to open stands on row 1 below "/a", so a command that took the first row instead
    // would leave another path in the shell's record.
    const QString music =
        s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a", Bytes(path)});
    s.OpenThroughMain(music);
    Activate(s.Dtb());

    // What Open File itself does with the entry, to compare with.
    s.Select(1);
    QTRY_VERIFY(Button(s.Dtb(), "Command1")->isEnabled());
    Button(s.Dtb(), "Command1")->click();
    const std::vector<std::string> openedByButton = s.platform.shell.opened;
    const std::size_t messagesByButton = s.Messages().size();
    // An existing file that the shell accepts gives no message; a missing file or a refusing shell
    // gives exactly one.
    QCOMPARE(messagesByButton, fileExists && shellAccepts ? 0u : 1u);

    if (byReturn) {
        QTest::keyClick(&TheList(s), Qt::Key_Return);
    } else {
        DoubleClick(TheList(s).viewport(), RowCentre(s, 1));
    }
    QCOMPARE(SelectedRow(s), 1);
    // The doubled list is built in a copy, since inserting a vector's own range into itself is
    // undefined. If the button opened {p}, {p, p} is expected; if it opened nothing, the record
    // must still be empty.
    std::vector<std::string> twice = openedByButton;
    twice.insert(twice.end(), openedByButton.begin(), openedByButton.end());
    QCOMPARE(s.platform.shell.opened, twice);
    QCOMPARE(s.Messages().size(), 2 * messagesByButton);
    // Of the two messages the front one came from the button and the back one from the key or
    // double-click. Text and icon must agree, so the user is told the same either way.
    if (messagesByButton == 1) {
        QCOMPARE(s.Messages().back().text, s.Messages().front().text);
        QCOMPARE(s.Messages().back().icon, s.Messages().front().icon);
    }
    // Opening changes neither the list nor the file.
    QCOMPARE(s.Listed(), (Entries{"/a", Bytes(path)}));
}

// The payloads are raw bytes as a drag delivers them, with percent-encoding and CRLF line ends,
// because decoding them is part of what is tested.
void ListEditingTest::dropsOnTheWindow_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Entries>("appended");
    // %E9 is a single byte that is not valid UTF-8, and the entry must hold that byte itself,
    // "\xe9", not a replacement character. %20 becomes a space, and the CRLF after the last
    // address adds no empty entry.
    QTest::newRow("files and a folder, a name not UTF-8")
        << QStringLiteral("text/uri-list")
        << QByteArray("file:///home/ann/caf%E9.txt\r\nfile:///srv/a%20b\r\nfile:///home/ann/z\r\n")
        << true << Entries{"/home/ann/caf\xe9.txt", "/srv/a b", "/home/ann/z"};
    QTest::newRow("a web address")
        << QStringLiteral("text/uri-list") << QByteArray("http://example.org/a.txt\r\n") << false
        << Entries{};
    // One address that is not a local file refuses the whole drop: "/home/ann/a" is not added
    // either, so the user never gets half of what was dragged.
    QTest::newRow("a file and a web address")
        << QStringLiteral("text/uri-list")
        << QByteArray("file:///home/ann/a\r\nhttp://example.org/a.txt\r\n") << false << Entries{};
    // The text looks like a path, but only a list of addresses counts as dropped files.
    QTest::newRow("text") << QStringLiteral("text/plain") << QByteArray("/home/ann/a") << false
                          << Entries{};
}

void ListEditingTest::dropsOnTheWindow() {
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    QFETCH(bool, accepted);
    QFETCH(Entries, appended);
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);

    QMimeData mime;
    // The bytes are set directly; going through `setUrls` would have Qt write the list and might
    // encode the names differently.
    mime.setData(format, data);
    QCOMPARE(DropOnTheList(s, mime), accepted);

    // The files go below what was there: the first row of data gives one entry plus three. A
    // refused drop leaves just "/a".
    Entries expected{"/a"};
    expected.insert(expected.end(), appended.begin(), appended.end());
    QCOMPARE(s.Listed(), expected);
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({"/a"}));
    Action(s.Dtb(), "mnuSave")->trigger();
    // The save runs for refused drops too, where it must write the same bytes as before. For the
    // first row of data it shows that the byte \xe9 reaches the file unchanged.
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes(expected));
}

void ListEditingTest::addFileTakesSeveralFiles_data() {
    QTest::addColumn<QStringList>("chosen");
    // The order c, a, b is neither ascending nor descending, so sorting on the way into the list
    // would show. One name also holds a space, which must not split it.
    QTest::newRow("three, in the dialog's order") << QStringList{
        QStringLiteral("/m/c.mp3"), QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b b.mp3")};
    QTest::newRow("one") << QStringList{QStringLiteral("/m/ü.mp3")};
    QTest::newRow("cancel") << QStringList{};
}

void ListEditingTest::addFileTakesSeveralFiles() {
    QFETCH(QStringList, chosen);
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a"});
    s.OpenThroughMain(music);

    // The answer has to be queued before the click, since the dialog asks for it while the click
    // is being handled. Cancel is queued as such and not as a choice of no files.
    if (chosen.isEmpty()) {
        s.platform.dialogs.QueueCancel();
    } else {
        s.platform.dialogs.QueueChoices(chosen);
    }
    Button(s.Dtb(), "Command5")->click();

    const DialogRequest& request = s.LastDialog();
    QCOMPARE(request.kind, FileDialog::Kind::Open);
    QVERIFY(request.severalFiles);
    QCOMPARE(request.title, kAddFileTitle);
    QCOMPARE(request.filter, kAddFileFilter);
    // No folder is passed for a list opened through the main window. After a command-line start
    // the same button names the Databases folder, as commandLineStartSaveStartsAtTheOpenedFile
    // checks.
    QCOMPARE(request.initialFolder, QString());
    Entries expected{"/a"};
    // The test creates none of these files, so adding must not depend on their existence. After
    // Cancel the loop adds nothing and the list must be as it was.
    for (const QString& path : chosen) {
        expected.push_back(Bytes(path));
    }
    QCOMPARE(s.Listed(), expected);
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({"/a"}));
}

void ListEditingTest::commandLineStartSaveStartsAtTheOpenedFile_data() {
    QTest::addColumn<bool>("viaBack");
    QTest::newRow("Save") << false;
    QTest::newRow("Back answered Yes") << true;
}

// The name box holds the opened file's name and the dialog shows its folder, so taking what
// the dialog offers (Return) writes back to the file the user opened.
void ListEditingTest::commandLineStartSaveStartsAtTheOpenedFile() {
    QFETCH(bool, viaBack);
    Session s(Session::Folder::WithDatabases);
    // The file lies outside the Databases folder on purpose: in there, a save dialog that ignored
    // the opened file's folder would look right by accident.
    QVERIFY(QDir().mkpath(s.Path(QStringLiteral("Elsewhere"))));
    const QString given =
        s.folder.WriteDatabase(QStringLiteral("Elsewhere/Given.dtb"), {"/x", "/y"});
    s.StartWithCommandLine(given);
    Activate(s.Dtb());
    // The rows are "DATABASE", "/x" and "/y", so row 2 is "/y". Saving {"/x"} later shows both
    // that the removal was written and that the placeholder was not.
    s.Select(2);
    QTest::keyClick(&TheList(s), Qt::Key_Delete);

    // Both ways end in the save dialog, so its answer is queued for both; Back first asks a
    // question, which needs a Yes to get there.
    s.platform.dialogs.QueueChoice(given);
    if (viaBack) {
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command4")->click();
    } else {
        Action(s.Dtb(), "mnuSave")->trigger();
    }

    const DialogRequest& save = s.LastDialog();
    QCOMPARE(save.kind, FileDialog::Kind::Save);
    QCOMPARE(save.title, kSaveAsTitle);
    QCOMPARE(save.filter, kSaveAsFilter);
    QCOMPARE(save.initialFolder, s.Path(QStringLiteral("Elsewhere")));
    QCOMPARE(save.suggestedName, QStringLiteral("Given.dtb"));
    // Written back where it came from, the list leaves out the placeholder above its entries.
    QCOMPARE(AppFolder::ReadFile(given), AppFolder::DatabaseBytes({"/x"}));
    // Writing the list back does not make the file the main window's current database.
    QCOMPARE(s.main->CurrentDatabasePath(), QString());

    // Add file and Save Database as start where they always did, with no name filled in.
    s.platform.dialogs.QueueCancel();
    Button(s.Dtb(), "Command5")->click();
    QCOMPARE(s.LastDialog().initialFolder, s.folder.DatabasesPath());
    QCOMPARE(s.LastDialog().suggestedName, QString());
    s.platform.dialogs.QueueCancel();
    Action(s.Dtb(), "saveas")->trigger();
    QCOMPARE(s.LastDialog().initialFolder, s.folder.DatabasesPath());
    QCOMPARE(s.LastDialog().suggestedName, QString());
    // Three answers were queued, one choice and two cancels, and no dialog beyond those may have
    // been asked for.
    QCOMPARE(s.platform.dialogs.Unexpected(), 0);
}

void ListEditingTest::typingFindsWithoutSettingOffCommands() {
    QTemporaryDir files;
    const QString found = Touch(files, QStringLiteral("File.txt"));
    Session s(Session::Folder::WithDatabases);
    // Neither "/home/ann/a.txt" nor "/srv/b" holds an f, so typing one can only lead to row 1,
    // where "File.txt" has it as a capital.
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"),
                                                 {"/home/ann/a.txt", Bytes(found), "/srv/b"});
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    auto* field = Named<QLineEdit>(s.Dtb(), "findField");

    // "f" is the File menu's access key with Alt; typed alone it is text for the field.
    QTest::keyClick(&TheList(s), Qt::Key_F);
    QTRY_VERIFY(field->isVisible());
    QCOMPARE(field->text(), QStringLiteral("f"));
    QTRY_COMPARE(SelectedRow(s), 1);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    // Delete in the field belongs to the field: no entry is removed.
    QTest::keyClick(field, Qt::Key_Delete);
    // There is no state to poll for when nothing should happen, so a fixed wait gives a late
    // removal or opening time to show.
    QTest::qWait(100);
    QCOMPARE(s.Listed(), (Entries{"/home/ann/a.txt", Bytes(found), "/srv/b"}));
    QVERIFY(s.platform.shell.opened.empty());

    // Return in the field opens the match as Open File does, and closes the field.
    QTest::keyClick(field, Qt::Key_Return);
    // Exactly one path: Return must not reach the list as well and open the entry a second time.
    QCOMPARE(s.platform.shell.opened, std::vector<std::string>{Bytes(found)});
    QVERIFY(s.Messages().empty());
    QVERIFY(!field->isVisible());
    QCOMPARE(SelectedRow(s), 1);
    // With the focus back on the list, the next keys work on it without a click.
    QVERIFY(TheList(s).hasFocus());

    // Escape only closes; Return on the list then opens the entry.
    QTest::keyClick(&TheList(s), Qt::Key_F3);
    QVERIFY(field->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    QTRY_COMPARE(SelectedRow(s), 1); // the only match, found again
    QTest::keyClick(&TheList(s), Qt::Key_Return);
    QCOMPARE(s.platform.shell.opened, (std::vector<std::string>{Bytes(found), Bytes(found)}));

    // Alt and a letter still reach the access key.
    QTest::keyClick(&TheList(s), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    // This menu opens without holding up the test, unlike the context menu, so it can be examined
    // after the key and is closed by hand below.
    QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("mnu"));
    QVERIFY(!field->isVisible());
    QApplication::activePopupWidget()->close();
}

void ListEditingTest::firstKeySelectsCountingFromTheFirstRow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");
    QTest::newRow("Down") << int(Qt::Key_Down) << 0;
    // Three entries, so End lands on row 2.
    QTest::newRow("End") << int(Qt::Key_End) << 2;
}

void ListEditingTest::firstKeySelectsCountingFromTheFirstRow() {
    QFETCH(int, key);
    QFETCH(int, row);
    Session s(Session::Folder::WithDatabases);
    const QString music =
        s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a", "/b", "/c"});
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    // Nothing may be selected after opening, or the key would count from that row: Down from row 0
    // would give 1, not 0.
    QCOMPARE(SelectedRow(s), -1);

    QTest::keyClick(&TheList(s), static_cast<Qt::Key>(key));
    QCOMPARE(SelectedRow(s), row);
}

void ListEditingTest::entriesWhoseFileIsGoneAreDimmed() {
    QTemporaryDir files;
    const QString here = Touch(files, QStringLiteral("here.txt"));
    const QString gone = files.filePath(QStringLiteral("gone.txt"));
    Session s(Session::Folder::WithDatabases);
    // Only "here.txt" was created; "gone.txt" is a path in the same folder with no file behind it.
    const QString music =
        s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {Bytes(here), Bytes(gone)});
    s.OpenThroughMain(music);

    auto* delegate = qobject_cast<MissingFileDelegate*>(TheList(s).itemDelegate());
    QVERIFY(delegate != nullptr);
    QStyleOptionViewItem base;
    base.palette = TheList(s).palette();
    const QColor dimmed = base.palette.color(QPalette::Disabled, QPalette::Text);
    // If the style drew disabled and normal text in one colour, the comparisons below could not
    // tell a dimmed row from a plain one.
    QVERIFY(dimmed != base.palette.color(QPalette::Active, QPalette::Text));
    // Asks the delegate for the options it would paint with, so no pixels need comparing.
    const auto textOf = [&](int row) {
        return delegate->OptionFor(s.Dtb().Entries().index(row, 0), base)
            .palette.color(QPalette::Text);
    };
    // The file may not have been looked for yet at the first try, so row 1 is polled until it
    // turns grey; row 0 is compared after that.
    QTRY_COMPARE(textOf(1), dimmed);
    QVERIFY(textOf(0) != dimmed);
    // A screen reader is told what the grey text shows.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&TheList(s));
    QVERIFY(list != nullptr);
    // The list has one column and no headers, so child n is row n.
    QCOMPARE(list->child(1)->text(QAccessible::Description),
             QStringLiteral("File not found: ") + gone);
    QCOMPARE(list->child(0)->text(QAccessible::Description), here);
    // Dimming is only display: the entry of the missing file stays in the list.
    QCOMPARE(s.Listed(), (Entries{Bytes(here), Bytes(gone)}));
}

// Supplies `main` with a QApplication. The moc file has to be included after it because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ListEditingTest)
#include "ListEditingTest.moc"
