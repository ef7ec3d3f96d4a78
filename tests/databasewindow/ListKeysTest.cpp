// Removing, opening and the first key on a list of entries, through real key, mouse and
// context-menu events on a shown view.
#include "support/TestHelpers.h"

#include "databasewindow/EntryActivation.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntryListView.h"
#include "databasewindow/EntryMenu.h"
#include "databasewindow/EntryRemover.h"
#include "databasewindow/FirstKeySelection.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

using Entries = std::vector<std::string>;

namespace {

// A shown, focused list as the database window has it: single selection, uniform rows.
struct ListFixture {
    // Members are destroyed in reverse order, so the model goes before the view; Qt's item views
    // let go of a model when it is destroyed.
    EntryListView view;
    EntryListModel model;
    int opened = 0;
    std::vector<int> openedRows;

    // The named entries come first, then `rows` generated ones: `({}, 100)` gives "/row/0" to
    // "/row/99" on rows 0 to 99.
    explicit ListFixture(const Entries& entries, int rows = 0) {
        for (const std::string& entry : entries) {
            model.Append(entry);
        }
        for (int i = 0; i < rows; ++i) {
            model.Append("/row/" + std::to_string(i));
        }
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setUniformItemSizes(true);
        // The size matters to the tests: four rows leave empty space at the bottom to click into,
        // while a hundred do not fit and make Page Down stop partway.
        view.resize(300, 200);
        view.show();
        view.activateWindow();
        view.setFocus();
        // Shortcuts such as Delete reach only the focus widget of the active window.
        if (!QTest::qWaitForWindowActive(&view)) {
            qWarning("the list's window did not become active");
        }
    }

    // Moves the current index and the selection together, because the view's keys count from the
    // current index.
    void Select(int row) {
        view.selectionModel()->setCurrentIndex(model.index(row, 0),
                                               QItemSelectionModel::ClearAndSelect);
    }

    [[nodiscard]] int SelectedRow() const {
        const QModelIndexList selected = view.selectionModel()->selectedIndexes();
        return selected.size() == 1 ? selected.constFirst().row() : -1;
    }

    [[nodiscard]] QPoint RowCentre(int row) const {
        return view.visualRect(model.index(row, 0)).center();
    }

    // Notes the row at the moment of opening, so a callback that ran before the selection had
    // moved would record the wrong one. Without this call `opened` stays 0 whatever the list does.
    void WatchOpens() {
        new EntryActivation(view, [this] {
            ++opened;
            openedRows.push_back(SelectedRow());
        });
    }
};

// Row 0 is the placeholder, so "/a" is on row 1 and "/c" on row 3.
const Entries kFour = {"DATABASE", "/a", "/b", "/c"};

// The events a real double-click delivers: press, release, double-click, release.
void DoubleClick(QWidget* widget, QPoint at) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

// The helpers are attached to a bare list, without the database window, and each test attaches
// only those it needs. A failure here therefore lies with the helper or the view, while
// ListEditingTest covers the same behaviour inside the window.
class ListKeysTest : public QObject {
    Q_OBJECT

private slots:
    void deleteRemovesTheSelectedEntry_data();
    void deleteRemovesTheSelectedEntry();
    void deletePressedAgainRemovesARun();
    void deleteWithoutSelectionOrWhileNotAllowedRemovesNothing();
    void contextMenuRemovesTheRowUnderThePointer();
    void doubleClickOrReturnOpensTheEntry();
    void clicksAndReturnWithoutSelectionOpenNothing();
    void returnWithAModifierOpensNothing_data();
    void returnWithAModifierOpensNothing();
    void firstKeyCountsFromTheFirstRow_data();
    void firstKeyCountsFromTheFirstRow();
    void keysWithASelectionMoveAsBefore();
};

void ListKeysTest::deleteRemovesTheSelectedEntry_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<Entries>("left");
    QTest::addColumn<int>("selectedAfter");
    // The selection keeps its row number while an entry follows: from row 0, "/a" moves up into
    // it. Only the last row has no follower, so there 3 becomes 2.
    QTest::newRow("placeholder") << 0 << Entries{"/a", "/b", "/c"} << 0;
    QTest::newRow("middle") << 2 << Entries{"DATABASE", "/a", "/c"} << 2;
    QTest::newRow("last row") << 3 << Entries{"DATABASE", "/a", "/b"} << 2;
}

void ListKeysTest::deleteRemovesTheSelectedEntry() {
    QFETCH(int, row);
    QFETCH(Entries, left);
    QFETCH(int, selectedAfter);
    ListFixture list(kFour);
    new EntryRemover(list.view);
    list.Select(row);

    QTest::keyClick(&list.view, Qt::Key_Delete);

    QCOMPARE(EntriesOf(list.model), left);
    QCOMPARE(list.SelectedRow(), selectedAfter);
    // The current index is checked beside the selection, as the next arrow key starts from it;
    // left elsewhere, the selection would jump.
    QCOMPARE(list.view.currentIndex().row(), selectedAfter);
}

void ListKeysTest::deletePressedAgainRemovesARun() {
    ListFixture list({"/0", "/1", "/2", "/3", "/4"});
    new EntryRemover(list.view);
    list.Select(1);
    // From row 1 the presses remove "/1", "/2" and "/3" in turn, since each next entry moves up
    // into the selected row. "/0" and "/4" remain, with "/4" on row 1.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&list.view, Qt::Key_Delete);
    }
    QCOMPARE(EntriesOf(list.model), (Entries{"/0", "/4"}));
    QCOMPARE(list.SelectedRow(), 1);

    // Down to the last entry and past it: the list empties and nothing is selected.
    QTest::keyClick(&list.view, Qt::Key_Delete);
    QCOMPARE(EntriesOf(list.model), (Entries{"/0"}));
    QCOMPARE(list.SelectedRow(), 0);
    QTest::keyClick(&list.view, Qt::Key_Delete);
    QCOMPARE(list.model.rowCount(), 0);
    QCOMPARE(list.SelectedRow(), -1);
    // One more press on the empty list must do nothing.
    QTest::keyClick(&list.view, Qt::Key_Delete);
    QCOMPARE(list.model.rowCount(), 0);
}

void ListKeysTest::deleteWithoutSelectionOrWhileNotAllowedRemovesNothing() {
    ListFixture list(kFour);
    auto* remover = new EntryRemover(list.view);
    QTest::keyClick(&list.view, Qt::Key_Delete);
    QCOMPARE(EntriesOf(list.model), kFour);

    bool allowed = false;
    // The condition is asked again at each Delete: the variable is captured by reference, and
    // turning it true below is enough, with no second call.
    remover->SetAllowed([&allowed] { return allowed; });
    list.Select(1);
    QTest::keyClick(&list.view, Qt::Key_Delete);
    QCOMPARE(EntriesOf(list.model), kFour);
    allowed = true;
    QTest::keyClick(&list.view, Qt::Key_Delete);
    QCOMPARE(EntriesOf(list.model), (Entries{"DATABASE", "/b", "/c"}));
}

void ListKeysTest::contextMenuRemovesTheRowUnderThePointer() {
    ListFixture list(kFour);
    auto* remover = new EntryRemover(list.view);
    new EntryMenu(list.view, {remover->RemoveAction()});
    // Row 1 is selected but the menu is opened over row 2, so the result tells which of them
    // counts: "/b" must go and "/a" stay.
    list.Select(1);

    QStringList shown;
    bool enabled = false;
    // The menu runs its own loop; act on it from inside that loop.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Inside the lambda a failed check returns only from the lambda, so the test function runs
        // on after it.
        QVERIFY(menu != nullptr);
        for (QAction* action : menu->actions()) {
            shown << action->text();
        }
        // `value(0)` gives null for a menu without actions, where `at(0)` would assert.
        QAction* remove = menu->actions().value(0);
        enabled = remove != nullptr && remove->isEnabled();
        if (remove != nullptr) {
            remove->trigger();
        }
        // Ends the menu's loop, so that `sendEvent` below can return and the comparisons run.
        menu->close();
    });
    const QPoint at = list.RowCentre(2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.view.viewport(), &event);

    QCOMPARE(shown, QStringList{QStringLiteral("Remove from List")});
    QVERIFY(enabled);
    QCOMPARE(EntriesOf(list.model), (Entries{"DATABASE", "/a", "/c"}));
    // The selection has followed the pointer: "/c" has moved up into row 2 and is selected, not
    // the "/a" that was selected before.
    QCOMPARE(list.SelectedRow(), 2);
}

void ListKeysTest::doubleClickOrReturnOpensTheEntry() {
    ListFixture list(kFour);
    list.WatchOpens();

    DoubleClick(list.view.viewport(), list.RowCentre(2));
    // A double-click holds two presses but must open once.
    QCOMPARE(list.opened, 1);
    QCOMPARE(list.openedRows, std::vector<int>{2});

    list.Select(3);
    QTest::keyClick(&list.view, Qt::Key_Return);
    // The keypad's Enter arrives with the keypad modifier set, so a check for no modifiers at all
    // would wrongly turn it away.
    QTest::keyClick(&list.view, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(list.openedRows, (std::vector<int>{2, 3, 3}));
}

void ListKeysTest::clicksAndReturnWithoutSelectionOpenNothing() {
    ListFixture list(kFour);
    list.WatchOpens();
    QTest::keyClick(&list.view, Qt::Key_Return);
    // A single click selects the row but must not open it.
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, Qt::NoModifier, list.RowCentre(1));
    QCOMPARE(list.SelectedRow(), 1);
    // Below the last row there is no entry to open.
    DoubleClick(list.view.viewport(), QPoint(10, list.view.viewport()->height() - 5));
    QTest::keyClick(&list.view, Qt::Key_Return, Qt::ControlModifier);
    // One count at the end covers all four attempts: Return without a selection, the click, the
    // double-click below the rows and Ctrl+Return.
    QCOMPARE(list.opened, 0);
}

// Ctrl+Return and Shift+Return are other commands on every desktop, never a second Open.
void ListKeysTest::returnWithAModifierOpensNothing_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << int(Qt::AltModifier);
    // The keypad modifier alone is allowed, as doubleClickOrReturnOpensTheEntry shows; Ctrl beside
    // it is what must stop the opening.
    QTest::newRow("Ctrl+keypad Enter")
        << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
}

void ListKeysTest::returnWithAModifierOpensNothing() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ListFixture list(kFour);
    list.WatchOpens();
    list.Select(2);
    QTest::keyClick(&list.view, static_cast<Qt::Key>(key),
                    static_cast<Qt::KeyboardModifiers>(modifiers));
    QCOMPARE(list.opened, 0);
    // The same list opens the entry on plain Return.
    QTest::keyClick(&list.view, Qt::Key_Return);
    QCOMPARE(list.openedRows, std::vector<int>{2});
}

void ListKeysTest::firstKeyCountsFromTheFirstRow_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected"); // -1: where Page Down from row 0 lands
    QTest::newRow("Down") << int(Qt::Key_Down) << 0;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0;
    QTest::newRow("Home") << int(Qt::Key_Home) << 0;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0;
    // A hundred rows, counted from 0, end at 99.
    QTest::newRow("End") << int(Qt::Key_End) << 99;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << -1;
}

void ListKeysTest::firstKeyCountsFromTheFirstRow() {
    QFETCH(int, key);
    QFETCH(int, expected);
    // How far a page reaches depends on the font and style, so it is measured on a second list
    // without FirstKeySelection, starting from row 0. It has to pass row 1, or Page Down could not
    // be told from Down.
    if (expected < 0) {
        ListFixture reference({}, 100);
        reference.Select(0);
        QTest::keyClick(&reference.view, Qt::Key_PageDown);
        expected = reference.SelectedRow();
        QVERIFY(expected > 1);
    }
    ListFixture list({}, 100);
    new FirstKeySelection(list.view);
    QTRY_VERIFY(list.view.hasFocus());
    // The key has to meet a list with no selection, for that is the case being tested.
    QCOMPARE(list.SelectedRow(), -1);

    QTest::keyClick(&list.view, static_cast<Qt::Key>(key));

    QCOMPARE(list.SelectedRow(), expected);
    QCOMPARE(list.view.currentIndex().row(), expected);
}

// With a row selected, FirstKeySelection must stay out of the way: from 3, Down gives 4, and two
// Ups give 2.
void ListKeysTest::keysWithASelectionMoveAsBefore() {
    ListFixture list({}, 10);
    new FirstKeySelection(list.view);
    list.Select(3);
    QTest::keyClick(&list.view, Qt::Key_Down);
    QCOMPARE(list.SelectedRow(), 4);
    QTest::keyClick(&list.view, Qt::Key_Up);
    QTest::keyClick(&list.view, Qt::Key_Up);
    QCOMPARE(list.SelectedRow(), 2);
    // An empty list has no row to land on.
    ListFixture empty({});
    new FirstKeySelection(empty.view);
    QTest::keyClick(&empty.view, Qt::Key_Down);
    QCOMPARE(empty.SelectedRow(), -1);
}

QTEST_MAIN(ListKeysTest)
#include "ListKeysTest.moc"
