// Many entries at once in the database window's list, through the whole window and real
// events: selecting with Shift, Ctrl and Ctrl+A; removing, opening and copying the selection;
// reordering by a drag and by Alt+Up and Alt+Down; where added and dropped files go; the context
// menu opened from the keyboard. Every change is one step to undo and reaches the file only at
// the next save.
#include "support/AppFolder.h"
#include "support/Session.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntryReorder.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"
#include "platform/PathsMime.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <string>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

using Entries = std::vector<std::string>;
using Rows = std::vector<int>;

namespace {

// The shared starting list: row 0 is "/a" and row 5 is "/f". The row numbers and expected orders
// in the tests below are worked out from it, so adding or moving an entry here changes what they
// must say.
const Entries kSix{"/a", "/b", "/c", "/d", "/e", "/f"};

// Keys sent to the list depend on an active window with the focus on the list, so a test calls
// this after opening the window and again after a menu has taken the activation. A window that
// does not become active gives only a warning; the test still runs on.
void Activate(QWidget& window) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        qWarning("the database window did not become active");
    }
    List(window, "List1")->setFocus();
}

// Looks the list up by name on each call and keeps no pointer between calls.
QListView& TheList(const Session& s) {
    return *List(s.Dtb(), "List1");
}

// The selection model gives the indexes in no promised order, so they are sorted here; expected
// rows must be written in ascending order.
Rows SelectedRows(const Session& s) {
    Rows rows;
    for (const QModelIndex& index : TheList(s).selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The point is in viewport coordinates. A row that is scrolled out of sight has its centre outside
// the viewport, so callers should pick rows that are in view.
QPoint RowCentre(const Session& s, int row) {
    return TheList(s).visualRect(s.Dtb().Entries().index(row, 0)).center();
}

// The viewport is the target because a list view gets its mouse events there, and RowCentre gives
// points in its coordinates.
void Click(const Session& s, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(TheList(s).viewport(), Qt::LeftButton, modifiers, RowCentre(s, row));
}

// The tests read this after a single undo: a disabled action then proves that the whole change was
// one step.
bool UndoEnabled(const Session& s) {
    return Action(s.Dtb(), "undoEdit")->isEnabled();
}

// Goes through the key on the list and not through the action, so the route from the keyboard is
// tested along with the undo itself.
void Undo(const Session& s) {
    QTest::keyClick(&TheList(s), Qt::Key_Z, Qt::ControlModifier);
}

// Opens the list's context menu with `open`, and from inside the menu's own loop reads its
// texts (separators as empty texts, disabled items marked) and chooses `choice` if it is there.
QStringList UseContextMenu(const std::function<void()>& open, const QString& choice = QString()) {
    QStringList texts;
    // The timer has to be set before open() runs: the menu's loop holds open() until the menu
    // closes, and the timer fires inside that loop.
    QTimer::singleShot(0, [&texts, choice] {
        // If no menu is up when the timer fires, nothing is read and the caller gets an empty
        // list, which does not match an expected menu.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
            // Separators have empty texts too, so without the first test an empty choice would
            // pick a separator.
            if (!choice.isEmpty() && action->text() == choice) {
                chosen = action;
            }
        }
        // The menu is closed before the command runs, so a command that shows a message or changes
        // the list does not do so under an open popup. The command still runs before open()
        // returns, so callers can check its effect at once.
        menu->close();
        if (chosen != nullptr) {
            chosen->trigger();
        }
    });
    open();
    return texts;
}

// The whole menu for a list with no edits yet, which is why Undo and Redo are off. It is compared
// text by text and in order, so a new or moved menu item must be entered here as well.
const QStringList kMenu{QStringLiteral("Open"),
                        QStringLiteral("Copy Path"),
                        QStringLiteral("Open Containing Folder"),
                        QString(),
                        QStringLiteral("Remove from List"),
                        QString(),
                        QStringLiteral("Undo (off)"),
                        QStringLiteral("Redo (off)")};

// Makes a real file of one byte, for tests in which an entry has to name something that exists,
// and returns its full path.
QString Touch(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    AppFolder::WriteFile(path, "x");
    return path;
}

// Enter, move and drop at a point of the list, as a drag delivers them; whether it was taken.
bool DropAt(const Session& s, const QMimeData& mime, QPoint at, Qt::DropActions offered) {
    // The three events go straight to the viewport, so no drag loop of the window system is
    // needed. The drop is sent even when the enter was refused; the result is true only if both
    // were accepted, and the answer to the move is not looked at.
    QWidget* viewport = TheList(s).viewport();
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

// The upper or the lower half of a row.
QPoint InRow(const Session& s, int row, bool lowerHalf) {
    // Two pixels inside the edge keeps the point clearly in the wanted half and off the border
    // with the next row. A row from y = 40 to y = 57 gives y = 42 for the upper half and y = 55
    // for the lower.
    const QRect rect = TheList(s).visualRect(s.Dtb().Entries().index(row, 0));
    return QPoint(rect.left() + 20, lowerHalf ? rect.bottom() - 2 : rect.top() + 2);
}

} // namespace

// Each test builds its own Session, writes a database into that session's folder and opens it, so
// no list or undo history passes from one test to the next. A slot ending in _data fills a table,
// and the slot of the same name without the ending runs once for each row of it.
class ListSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void selectAllThenDeleteIsOneStep();
    void selectionsByMouseAndKeysRemoveAsOneStep_data();
    void selectionsByMouseAndKeysRemoveAsOneStep();
    void openFileFollowsTheCurrentEntry();
    void openingManyAsksFirst_data();
    void openingManyAsksFirst();
    void copyPathPutsEachSelectedEntryOnALine();
    void altUpAndDownMoveTheSelection();
    void draggedRowsGoWhereTheyAreDropped_data();
    void draggedRowsGoWhereTheyAreDropped();
    void addedAndDroppedFilesAreSelectedWhereTheyWent();
    void contextMenuFromTheKeyboard_data();
    void contextMenuFromTheKeyboard();
    void contextMenuKeepsASelectionOfMany();
};

void ListSelectionTest::selectAllThenDeleteIsOneStep() {
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kSix);
    s.OpenThroughMain(music);
    Activate(s.Dtb());

    QTest::keyClick(&TheList(s), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(SelectedRows(s), (Rows{0, 1, 2, 3, 4, 5}));
    QTest::keyClick(&TheList(s), Qt::Key_Delete);
    QCOMPARE(s.Listed(), Entries{});
    // The delete has changed only the list in the window; the file still holds all six entries
    // until the save below.
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes(kSix));

    // One undo brings every entry back, selected, and there is nothing more to undo.
    Undo(s);
    QCOMPARE(s.Listed(), kSix);
    QCOMPARE(SelectedRows(s), (Rows{0, 1, 2, 3, 4, 5}));
    QVERIFY(!UndoEnabled(s));
    // Ctrl+Shift+Z redoes the removal, so the save that follows writes a database with no entries.
    QTest::keyClick(&TheList(s), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(s.Listed(), Entries{});
    Action(s.Dtb(), "mnuSave")->trigger();
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes({}));
}

// The "select" column holds a function, so each row of the table carries the clicks and keys to
// perform, and "selected" the rows they should leave selected.
void ListSelectionTest::selectionsByMouseAndKeysRemoveAsOneStep_data() {
    QTest::addColumn<std::function<void(const Session&)>>("select");
    QTest::addColumn<Rows>("selected");
    using Select = std::function<void(const Session&)>;
    QTest::newRow("Shift+click") << Select([](const Session& s) {
        Click(s, 1);
        Click(s, 3, Qt::ShiftModifier);
    }) << Rows{1, 2, 3};
    QTest::newRow("Ctrl+click") << Select([](const Session& s) {
        Click(s, 1);
        Click(s, 4, Qt::ControlModifier);
        Click(s, 5, Qt::ControlModifier);
    }) << Rows{1, 4, 5};
    // Rows 0 to 2 are selected and row 1 is then taken out, which leaves a gap, so the removal has
    // to cope with rows that are not next to each other.
    QTest::newRow("Ctrl+click takes one away") << Select([](const Session& s) {
        Click(s, 0);
        Click(s, 2, Qt::ShiftModifier);
        Click(s, 1, Qt::ControlModifier);
    }) << Rows{0, 2};
    QTest::newRow("Shift+Down") << Select([](const Session& s) {
        Click(s, 2);
        QTest::keyClick(&TheList(s), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&TheList(s), Qt::Key_Down, Qt::ShiftModifier);
    }) << Rows{2, 3, 4};
}

void ListSelectionTest::selectionsByMouseAndKeysRemoveAsOneStep() {
    QFETCH(std::function<void(const Session&)>, select);
    QFETCH(Rows, selected);
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kSix);
    s.OpenThroughMain(music);
    Activate(s.Dtb());

    select(s);
    QCOMPARE(SelectedRows(s), selected);
    QTest::keyClick(&TheList(s), Qt::Key_Delete);
    // Works out what should remain from the selected rows: with rows 1, 4 and 5 selected, "/a",
    // "/c" and "/d" are kept.
    Entries kept;
    for (int row = 0; row < static_cast<int>(kSix.size()); ++row) {
        if (std::find(selected.begin(), selected.end(), row) == selected.end()) {
            kept.push_back(kSix[static_cast<std::size_t>(row)]);
        }
    }
    QCOMPARE(s.Listed(), kept);
    // The selection moves to the entry that took the first removed one's place.
    const int next = std::min(selected.front(), static_cast<int>(kept.size()) - 1);
    // Removing rows 1, 4 and 5 leaves three entries, so next is min(1, 2) = 1, now "/c". The limit
    // matters when the removed rows reach the end: rows 4 and 5 alone would give min(4, 3) = 3. At
    // least one entry must be kept, or next would be -1.
    QCOMPARE(SelectedRows(s), Rows{next});

    Undo(s);
    QCOMPARE(s.Listed(), kSix);
    // Undo restores the selection as well as the entries, including gaps in it.
    QCOMPARE(SelectedRows(s), selected);
    QVERIFY(!UndoEnabled(s));
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes(kSix));
}

// With several entries selected, Open File and FileSize Info go by the current one, the one
// the last click or key went to; when it is not selected, by the first one selected.
void ListSelectionTest::openFileFollowsTheCurrentEntry() {
    // The two files differ in size, so the number in the size message tells which entry was used.
    QTemporaryDir files;
    const QString five = files.filePath(QStringLiteral("five.bin"));
    AppFolder::WriteFile(five, "12345");
    const QString three = files.filePath(QStringLiteral("three.bin"));
    AppFolder::WriteFile(three, "123");
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"),
                                                 {Bytes(five), Bytes(three), "/c"});
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    QPushButton* openFile = Button(s.Dtb(), "Command1");
    const auto sizeShown = [&s] {
        Button(s.Dtb(), "Command2")->click();
        return s.Messages().back().text;
    };
    const auto ctrlKey = [&s](Qt::Key key) {
        QTest::keyClick(&TheList(s), key, Qt::ControlModifier);
    };

    Click(s, 0);
    QTest::keyClick(&TheList(s), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(SelectedRows(s), (Rows{0, 1}));
    // Shift+Down made row 1 the current one, so the size is that of three.bin although row 0 is
    // selected too.
    QCOMPARE(sizeShown(), QStringLiteral("The selected file has size of 3 bytes"));
    // Ctrl+Space takes the current entry out of the selection; Ctrl+Up moves the current row
    // without selecting.
    ctrlKey(Qt::Key_Space);
    QCOMPARE(SelectedRows(s), Rows{0});
    // Row 1 is still current but no longer selected, so the first selected row, five.bin, is used.
    QCOMPARE(sizeShown(), QStringLiteral("The selected file has size of 5 bytes"));
    // Polled and not checked at once, so the button may follow a change of the selection with a
    // short delay.
    QTRY_VERIFY(openFile->isEnabled());
    ctrlKey(Qt::Key_Up);
    ctrlKey(Qt::Key_Space);
    // Row 0 was the last one selected. With nothing selected there is no entry to fall back on,
    // and the button must go off.
    QCOMPARE(SelectedRows(s), Rows{});
    QTRY_VERIFY(!openFile->isEnabled());
    // The current row goes from 0 to 2 while nothing is selected, and Ctrl+Space then selects it.
    ctrlKey(Qt::Key_Down);
    ctrlKey(Qt::Key_Down);
    ctrlKey(Qt::Key_Space);
    QCOMPARE(SelectedRows(s), Rows{2});
    QTRY_VERIFY(openFile->isEnabled());
}

void ListSelectionTest::openingManyAsksFirst_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<MessageBox::Answer>("answer");
    QTest::addColumn<bool>("byReturn");
    // Ten is the largest number opened without a question and eleven the smallest that asks. The
    // Yes in this row is never queued; it only makes the test expect the files to be opened.
    QTest::newRow("ten, Open File") << 10 << false << MessageBox::Answer::Yes << false;
    QTest::newRow("eleven, No") << 11 << true << MessageBox::Answer::No << true;
    QTest::newRow("eleven, Yes") << 11 << true << MessageBox::Answer::Yes << true;
    QTest::newRow("twenty-five, Yes, Open File") << 25 << true << MessageBox::Answer::Yes << false;
}

void ListSelectionTest::openingManyAsksFirst() {
    QFETCH(int, selected);
    QFETCH(bool, asked);
    QFETCH(MessageBox::Answer, answer);
    QFETCH(bool, byReturn);
    QTemporaryDir files;
    Entries entries;
    for (int i = 0; i < 30; ++i) {
        // The number is padded to two digits, so i = 7 gives "f07.txt".
        entries.push_back(Bytes(Touch(files, QStringLiteral("f%1.txt").arg(i, 2, 10, QChar('0')))));
    }
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), entries);
    s.OpenThroughMain(music);
    Activate(s.Dtb());

    // From the third entry on: the first two and the ones after stay unopened.
    Click(s, 2);
    // One row is selected by the click, so selected - 1 key presses are needed. With 25 the
    // selection runs from row 2 to row 26, which must stay within the 30 entries.
    for (int i = 1; i < selected; ++i) {
        QTest::keyClick(&TheList(s), Qt::Key_Down, Qt::ShiftModifier);
    }
    QTRY_VERIFY(Button(s.Dtb(), "Command1")->isEnabled());
    // The answer must be waiting before the key or the click, because the question comes up while
    // that is being handled. AllAnswersUsed at the end shows that it was really taken.
    if (asked) {
        s.platform.messageBox.QueueAnswer(answer);
    }
    if (byReturn) {
        QTest::keyClick(&TheList(s), Qt::Key_Return);
    } else {
        Button(s.Dtb(), "Command1")->click();
    }

    if (asked) {
        QCOMPARE(s.Messages().size(), 1u);
        QCOMPARE(s.Messages().front().text, QStringLiteral("Open %1 files?").arg(selected));
        QCOMPARE(s.Messages().front().title, QStringLiteral("Tessaryn"));
        QCOMPARE(s.Messages().front().buttons, MessageBox::Buttons::YesNoDefaultNo);
    } else {
        QVERIFY(s.Messages().empty());
    }
    // For eleven and Yes these are entries 2 to 12 in list order; for No nothing may be opened,
    // not even the first ten.
    const Entries expected = answer == MessageBox::Answer::Yes
                                 ? Entries(entries.begin() + 2, entries.begin() + 2 + selected)
                                 : Entries{};
    QCOMPARE(s.platform.shell.opened, expected);
    QVERIFY(s.platform.messageBox.AllAnswersUsed());
}

void ListSelectionTest::copyPathPutsEachSelectedEntryOnALine() {
    Session s(Session::Folder::WithDatabases);
    // The byte \xe9 on its own is not valid UTF-8, while \xc3\xbc is. "/m/skip" stays unselected
    // between the others, and "name only" has no folder. A hex escape takes in every hex digit
    // after it, so the character following one here must not be such a digit.
    const Entries entries{"/m/a b.txt", "/m/skip", "/m/caf\xe9.txt", "name only",
                          "/m/\xc3\xbc.txt"};
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), entries);
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    // The clipboard is shared by the whole program, so it is emptied first; otherwise text left
    // from before could pass for the copy.
    QGuiApplication::clipboard()->clear();

    Click(s, 0);
    Click(s, 2, Qt::ControlModifier);
    Click(s, 3, Qt::ControlModifier);
    Click(s, 4, Qt::ControlModifier);
    QTest::keyClick(&TheList(s), Qt::Key_C, Qt::ControlModifier);

    // The clipboard owns this object, so the pointer must not be used after the clear() further
    // down; the later check asks for the data again.
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied != nullptr);
    // The text as the rows show it; a name that is not UTF-8 reads as Windows-1252.
    QCOMPARE(copied->text(), QStringLiteral("/m/a b.txt\n/m/café.txt\nname only\n/m/ü.txt"));
    // The files by their exact bytes; a bare name is no file's URL.
    QCOMPARE(copied->data(QStringLiteral("text/uri-list")),
             QByteArray("file:///m/a%20b.txt\r\nfile:///m/caf%E9.txt\r\nfile:///m/%C3%BC.txt\r\n"));
    // The entries' own bytes, joined by line feeds with none at the end: \xe9 stays one byte here,
    // and the bare name is included.
    QCOMPARE(copied->data(QLatin1String(kEntryBytesFormat)),
             QByteArray("/m/a b.txt\n/m/caf\xe9.txt\nname only\n/m/\xc3\xbc.txt"));

    // The menu's Copy Path copies the same; nothing changed the list or the file.
    QGuiApplication::clipboard()->clear();
    // Row 4 is part of the selection, so opening the menu on it leaves all four entries selected.
    const QPoint at = RowCentre(s, 4);
    UseContextMenu(
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    TheList(s).viewport()->mapToGlobal(at));
            QApplication::sendEvent(TheList(s).viewport(), &event);
        },
        QStringLiteral("Copy Path"));
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QLatin1String(kEntryBytesFormat)),
             QByteArray("/m/a b.txt\n/m/caf\xe9.txt\nname only\n/m/\xc3\xbc.txt"));
    QCOMPARE(s.Listed(), entries);
}

// After a command-line start the placeholder is the first row: a move that takes it from there
// makes it an entry that a save writes; undone, it is the placeholder again.
void ListSelectionTest::altUpAndDownMoveTheSelection() {
    Session s(Session::Folder::WithDatabases);
    const QString given =
        s.folder.WriteDatabase(QStringLiteral("Databases/Given.dtb"), {"/a", "/b", "/c", "/d"});
    s.StartWithCommandLine(given);
    Activate(s.Dtb());
    const auto altKey = [&s](Qt::Key key) { QTest::keyClick(&TheList(s), key, Qt::AltModifier); };
    // The choice of file is queued before the save is triggered, and again for each save, since
    // the save takes its path from the dialog.
    const auto save = [&s, &given] {
        s.platform.dialogs.QueueChoice(given);
        Action(s.Dtb(), "mnuSave")->trigger();
    };

    Click(s, 2);
    Click(s, 3, Qt::ShiftModifier);
    altKey(Qt::Key_Up);
    // The placeholder is row 0, so rows 2 and 3 are "/b" and "/c". They move up together, and
    // "/a", which was above them, ends up below.
    QCOMPARE(s.Listed(), (Entries{"DATABASE", "/b", "/c", "/a", "/d"}));
    QCOMPARE(SelectedRows(s), (Rows{1, 2}));
    QCOMPARE(AppFolder::ReadFile(given), AppFolder::DatabaseBytes({"/a", "/b", "/c", "/d"}));
    save();
    // The placeholder is still the first row, so the save leaves it out.
    QCOMPARE(AppFolder::ReadFile(given), AppFolder::DatabaseBytes({"/b", "/c", "/a", "/d"}));

    altKey(Qt::Key_Up);
    // The two rows pass the placeholder, which is now row 2 and is written by the next save like
    // any other entry.
    QCOMPARE(s.Listed(), (Entries{"/b", "/c", "DATABASE", "/a", "/d"}));
    altKey(Qt::Key_Up); // at the top already: nothing moves
    QCOMPARE(s.Listed(), (Entries{"/b", "/c", "DATABASE", "/a", "/d"}));
    save();
    QCOMPARE(AppFolder::ReadFile(given),
             AppFolder::DatabaseBytes({"/b", "/c", "DATABASE", "/a", "/d"}));

    // Undo reaches back past the save. A single undo reverts the second move, so the Alt+Up at the
    // top has left no step of its own.
    Undo(s);
    QCOMPARE(s.Listed(), (Entries{"DATABASE", "/b", "/c", "/a", "/d"}));
    save();
    QCOMPARE(AppFolder::ReadFile(given), AppFolder::DatabaseBytes({"/b", "/c", "/a", "/d"}));

    // Down, past the last row and no further; each move is one step.
    Click(s, 3);
    altKey(Qt::Key_Down);
    QCOMPARE(s.Listed(), (Entries{"DATABASE", "/b", "/c", "/d", "/a"}));
    QCOMPARE(SelectedRows(s), Rows{4});
    altKey(Qt::Key_Down);
    QCOMPARE(s.Listed(), (Entries{"DATABASE", "/b", "/c", "/d", "/a"}));
    // Likewise, the Alt+Down at the bottom added no step: one undo brings "/a" back to row 3.
    Undo(s);
    QCOMPARE(s.Listed(), (Entries{"DATABASE", "/b", "/c", "/a", "/d"}));
}

// The row and its half name a gap: the upper half of row 5 is gap 5, the lower half gap 6. The
// rows land at the gap less the number of dragged rows above it, and keep their order among
// themselves.
void ListSelectionTest::draggedRowsGoWhereTheyAreDropped_data() {
    QTest::addColumn<Rows>("selected");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("lowerHalf");
    QTest::addColumn<Entries>("moved");
    QTest::addColumn<Rows>("selectedAfter");
    // Gap 5 has two dragged rows above it, so they land from row 5 - 2 = 3 on.
    QTest::newRow("two apart, down")
        << Rows{1, 3} << 5 << false << Entries{"/a", "/c", "/e", "/b", "/d", "/f"} << Rows{3, 4};
    QTest::newRow("two, up to the top")
        << Rows{3, 4} << 0 << false << Entries{"/d", "/e", "/a", "/b", "/c", "/f"} << Rows{0, 1};
    QTest::newRow("after the last row")
        << Rows{0} << 5 << true << Entries{"/b", "/c", "/d", "/e", "/f", "/a"} << Rows{5};
    // The lower half of row 2 is gap 3. Only row 1 lies above it, so the three land from row 3 - 1
    // = 2 on and become neighbours.
    QTest::newRow("around the drop place")
        << Rows{1, 3, 4} << 2 << true << Entries{"/a", "/c", "/b", "/d", "/e", "/f"}
        << Rows{2, 3, 4};
}

void ListSelectionTest::draggedRowsGoWhereTheyAreDropped() {
    QFETCH(Rows, selected);
    QFETCH(int, row);
    QFETCH(bool, lowerHalf);
    QFETCH(Entries, moved);
    QFETCH(Rows, selectedAfter);
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kSix);
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    for (const int each : selected) {
        // The first click is a plain one and replaces any earlier selection; the others hold Ctrl
        // to add to it.
        Click(s, each, each == selected.front() ? Qt::NoModifier : Qt::ControlModifier);
    }
    auto* reorder = TheList(s).findChild<EntryReorder*>();
    QVERIFY(reorder != nullptr);

    // Rows dragged from another list are not this list's rows.
    QMimeData foreign;
    // The format is the right one but the content does not come from this list. The drop must be
    // refused at the very place where the list's own rows are accepted below.
    foreign.setData(QLatin1String(EntryReorder::kRowsFormat), "1:2");
    QVERIFY(!DropAt(s, foreign, InRow(s, row, lowerHalf), Qt::MoveAction));
    QCOMPARE(s.Listed(), kSix);

    QMimeData rows;
    // DragData is given no rows, so the clicks that select them have to come first.
    rows.setData(QLatin1String(EntryReorder::kRowsFormat), reorder->DragData());
    QVERIFY(DropAt(s, rows, InRow(s, row, lowerHalf), Qt::MoveAction));
    QCOMPARE(s.Listed(), moved);
    QCOMPARE(SelectedRows(s), selectedAfter);
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes(kSix));
    Undo(s);
    QCOMPARE(s.Listed(), kSix);
    // One undo empties the history, so the refused drop has left no step either.
    QVERIFY(!UndoEnabled(s));
}

void ListSelectionTest::addedAndDroppedFilesAreSelectedWhereTheyWent() {
    Entries many;
    // Enough entries that the end is far out of view, so the check below shows that adding files
    // scrolls the list.
    for (int i = 0; i < 500; ++i) {
        many.push_back("/many/" + std::to_string(i));
    }
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), many);
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    Click(s, 0);

    // Add file: at the end, selected, the first of them in view.
    s.platform.dialogs.QueueChoices({QStringLiteral("/new/x"), QStringLiteral("/new/y")});
    Button(s.Dtb(), "Command5")->click();
    QCOMPARE(s.Listed().size(), 502u);
    QCOMPARE(s.Listed()[500], "/new/x");
    QCOMPARE(SelectedRows(s), (Rows{500, 501}));
    const QRect first = TheList(s).visualRect(s.Dtb().Entries().index(500, 0));
    // The whole rectangle of row 500 must lie inside the viewport, not just a part of it.
    QVERIFY(TheList(s).viewport()->rect().contains(first));

    // Dropped on a row's upper half: before that row, selected.
    QMimeData files;
    files.setData(QStringLiteral("text/uri-list"), "file:///drop/p\r\nfile:///drop/q\r\n");
    // Row heights depend on the style, so the row under this point is looked up and not assumed.
    // The check for more than 0 also catches -1, which is what a point with no row under it gives.
    const int target = TheList(s).indexAt(QPoint(20, 40)).row();
    QVERIFY(target > 0);
    QVERIFY(DropAt(s, files, InRow(s, target, false), Qt::CopyAction));
    QCOMPARE(s.Listed()[static_cast<std::size_t>(target)], "/drop/p");
    QCOMPARE(s.Listed()[static_cast<std::size_t>(target) + 1], "/drop/q");
    QCOMPARE(s.Listed().size(), 504u);
    QCOMPARE(SelectedRows(s), (Rows{target, target + 1}));
    QCOMPARE(TheList(s).currentIndex().row(), target);
    Undo(s);
    QCOMPARE(s.Listed().size(), 502u);
    // One undo takes both dropped files out and leaves the two added ones. The lookup in many is
    // valid only while target is one of the 500 original rows.
    QCOMPARE(s.Listed()[static_cast<std::size_t>(target)], many[static_cast<std::size_t>(target)]);
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes(many));
}

void ListSelectionTest::contextMenuFromTheKeyboard_data() {
    QTest::addColumn<bool>("menuKey");
    QTest::newRow("Shift+F10") << false;
    QTest::newRow("Menu key") << true;
}

void ListSelectionTest::contextMenuFromTheKeyboard() {
    QFETCH(bool, menuKey);
    QTemporaryDir files;
    const QString here = Touch(files, QStringLiteral("here.txt"));
    Session s(Session::Folder::WithDatabases);
    const QString music =
        s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), {"/a", Bytes(here), "/c"});
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    const auto open = [&s, menuKey] {
        if (menuKey) {
            // What the window system sends for the Menu key: a context menu event for the
            // focused widget, from the keyboard, at the pointer.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                    TheList(s).mapToGlobal(QPoint(1, 1)));
            // The event's position is the list's top left corner and not the clicked row; the
            // checks below still expect the commands to act on the selected entry.
            QApplication::sendEvent(&TheList(s), &event);
        } else {
            QTest::keyClick(&TheList(s), Qt::Key_F10, Qt::ShiftModifier);
        }
    };

    Click(s, 1);
    // One call checks both things: the texts read from the open menu are compared here, and the
    // chosen command has already run by then.
    QCOMPARE(UseContextMenu(open, QStringLiteral("Open Containing Folder")), kMenu);
    QCOMPARE(s.platform.shell.shownInFolder, Entries{Bytes(here)});
    QVERIFY(s.Messages().empty());

    // On a file that is gone the folder is not asked for: the user is told.
    Click(s, 2);
    Activate(s.Dtb()); // the menu took the activation with it
    UseContextMenu(open, QStringLiteral("Open Containing Folder"));
    // The list of requests still holds only the first one, so nothing was added for "/c".
    QCOMPARE(s.platform.shell.shownInFolder, Entries{Bytes(here)});
    QCOMPARE(s.Messages().size(), 1u);
    QVERIFY(
        s.Messages().back().text.startsWith(QStringLiteral("Could not show the folder of \"/c\"")));

    Activate(s.Dtb());
    UseContextMenu(open, QStringLiteral("Open"));
    QCOMPARE(s.Messages().size(), 2u);
    QVERIFY(s.Messages().back().text.startsWith(QStringLiteral("Could not open \"/c\"")));
    Click(s, 1);
    Activate(s.Dtb());
    UseContextMenu(open, QStringLiteral("Open"));
    // Only the existing file is recorded; the failed attempt on "/c" left nothing here.
    QCOMPARE(s.platform.shell.opened, Entries{Bytes(here)});
}

// A right-click on a row of a selection of many keeps it; on a row outside it, selects that row.
void ListSelectionTest::contextMenuKeepsASelectionOfMany() {
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kSix);
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    // Returns a function, because UseContextMenu must set its timer before the event is sent. The
    // row is captured by value, since the parameter is gone by the time that function runs.
    const auto rightClick = [&s](int row) {
        return [&s, row] {
            const QPoint at = RowCentre(s, row);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    TheList(s).viewport()->mapToGlobal(at));
            QApplication::sendEvent(TheList(s).viewport(), &event);
        };
    };

    Click(s, 1);
    Click(s, 3, Qt::ShiftModifier);
    UseContextMenu(rightClick(2), QStringLiteral("Remove from List"));
    Activate(s.Dtb()); // the menu took the activation with it
    // The click was on row 2, inside the selection of rows 1 to 3, so all three entries are
    // removed.
    QCOMPARE(s.Listed(), (Entries{"/a", "/e", "/f"}));
    Undo(s);
    QCOMPARE(s.Listed(), kSix);

    // The undo has selected rows 1 to 3 again. Row 5 lies outside them, so the right-click selects
    // it alone and only "/f" goes.
    UseContextMenu(rightClick(5), QStringLiteral("Remove from List"));
    QCOMPARE(s.Listed(), (Entries{"/a", "/b", "/c", "/d", "/e"}));
}

// Supplies main() with the application object the windows need and runs the test slots. The
// generated moc code is included below because the class with Q_OBJECT is declared in a source
// file and not in a header.
QTEST_MAIN(ListSelectionTest)
#include "ListSelectionTest.moc"
