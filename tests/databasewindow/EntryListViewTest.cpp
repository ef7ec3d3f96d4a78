#include "databasewindow/EntryListView.h"
#include "databasewindow/EntryListModel.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <string>

using namespace tessaryn;

namespace {

constexpr int kRows = 1'000'000;

std::string Entry(int row) {
    return "/srv/archive/folder " + std::to_string(row % 977) + "/file " + std::to_string(row);
}

QString Text(int row) {
    return QString::fromStdString(Entry(row));
}

// A million entries in the real model behind the view, shown in the database window's size.
struct ShownList {
    EntryListModel model;
    EntryListView view;

    ShownList() {
        model.BeginAppending();
        for (int row = 0; row < kRows; ++row) {
            model.Append(Entry(row));
        }
        model.EndAppending();
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setModel(&model);
        view.resize(297, 277);
        view.show();
    }

    [[nodiscard]] int VisibleRows() const { return view.viewport()->height() / view.RowHeight(); }
    [[nodiscard]] bool RowFullyShown(int row) const {
        return view.viewport()->rect().contains(view.visualRect(model.index(row, 0)));
    }
    [[nodiscard]] QList<int> SelectedRows() const {
        QList<int> rows;
        for (const QModelIndex& index : view.selectionModel()->selectedIndexes()) {
            rows.append(index.row());
        }
        return rows;
    }
};

} // namespace

class EntryListViewTest : public QObject {
    Q_OBJECT

private slots:
    void keysMoveFromTheFirstPaintOn_data();
    void keysMoveFromTheFirstPaintOn();
    void pointsAndRowsAgreeAnywhereInTheList();
    void tooltipShowsTheRowUnderTheMouse();
    void paintsTheSelectedRowAndOnlyIt();
    void screenReadersSeeAListOfNamedRows();
};

void EntryListViewTest::keysMoveFromTheFirstPaintOn_data() {
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("pages"); // expected = start + pages * visible rows + rows
    QTest::addColumn<int>("rows");

    QTest::newRow("End goes to the last entry") << 0 << int(Qt::Key_End) << 0 << kRows - 1;
    QTest::newRow("Home goes to the first") << 500'000 << int(Qt::Key_Home) << 0 << -500'000;
    QTest::newRow("Page Down moves one page") << 10 << int(Qt::Key_PageDown) << 1 << 0;
    QTest::newRow("Page Up moves one page") << 900'000 << int(Qt::Key_PageUp) << -1 << 0;
    QTest::newRow("Down moves one row") << 123'456 << int(Qt::Key_Down) << 0 << 1;
    QTest::newRow("Up moves one row") << 123'456 << int(Qt::Key_Up) << 0 << -1;
    QTest::newRow("Down stops at the last entry") << kRows - 1 << int(Qt::Key_Down) << 0 << 0;
    QTest::newRow("Up stops at the first entry") << 0 << int(Qt::Key_Up) << 0 << 0;
    QTest::newRow("Page Down stops at the last") << kRows - 3 << int(Qt::Key_PageDown) << 0 << 2;
}

void EntryListViewTest::keysMoveFromTheFirstPaintOn() {
    QFETCH(int, startRow);
    QFETCH(int, key);
    QFETCH(int, pages);
    QFETCH(int, rows);
    ShownList list;
    // No waiting for a layout: the keys work as soon as the window is there.
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    list.view.setCurrentIndex(list.model.index(startRow, 0));

    QTest::keyClick(&list.view, static_cast<Qt::Key>(key));

    const int expected = startRow + pages * list.VisibleRows() + rows;
    QCOMPARE(list.view.currentIndex().row(), expected);
    QCOMPARE(list.SelectedRows(), QList<int>{expected});
    QVERIFY(list.RowFullyShown(expected));
}

void EntryListViewTest::pointsAndRowsAgreeAnywhereInTheList() {
    ShownList list;
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    for (const int top : {0, 1, 654'321, kRows - list.VisibleRows()}) {
        list.view.scrollTo(list.model.index(top, 0), QAbstractItemView::PositionAtTop);
        QCOMPARE(list.view.verticalScrollBar()->value(), top);
        for (const int row : {top, top + 1, top + list.VisibleRows() - 1}) {
            const QRect rect = list.view.visualRect(list.model.index(row, 0));
            QCOMPARE(rect.top(), (row - top) * list.view.RowHeight());
            QCOMPARE(list.view.indexAt(rect.center()).row(), row);
            QCOMPARE(list.view.indexAt(rect.topLeft()).row(), row);
            QCOMPARE(list.view.indexAt(rect.bottomLeft()).row(), row);
        }
        const int clicked = top + 2;
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {},
                          list.view.visualRect(list.model.index(clicked, 0)).center());
        QCOMPARE(list.SelectedRows(), QList<int>{clicked});
    }
    // Below the last row there is none.
    const QRect last = list.view.visualRect(list.model.index(kRows - 1, 0));
    QVERIFY(!list.view.indexAt(last.center() + QPoint(0, last.height())).isValid());
}

void EntryListViewTest::tooltipShowsTheRowUnderTheMouse() {
    ShownList list;
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    const int row = 777'777;
    list.view.scrollTo(list.model.index(row, 0), QAbstractItemView::PositionAtCenter);
    const QPoint at = list.view.visualRect(list.model.index(row, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, list.view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.view.viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), Text(row));
    QToolTip::hideText();
}

void EntryListViewTest::paintsTheSelectedRowAndOnlyIt() {
    ShownList list;
    QPalette colours = list.view.palette();
    colours.setColor(QPalette::Base, QColor(250, 240, 200));
    colours.setColor(QPalette::Highlight, QColor(20, 40, 160));
    list.view.setPalette(colours);
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    const int top = 400'000;
    list.view.scrollTo(list.model.index(top, 0), QAbstractItemView::PositionAtTop);
    list.view.setCurrentIndex(list.model.index(top + 3, 0));

    const QImage shown = list.view.viewport()->grab().toImage();
    // The right edge of a row holds no text: there the row shows only its background.
    auto backgroundOf = [&](int row) {
        const QRect rect = list.view.visualRect(list.model.index(row, 0));
        return shown.pixelColor(rect.right() - 1, rect.center().y());
    };
    // The style shades the highlight a little.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <=
               6;
    };
    QVERIFY2(near(backgroundOf(top + 3), colours.color(QPalette::Active, QPalette::Highlight)),
             qPrintable(backgroundOf(top + 3).name()));
    for (const int row : {top, top + 2, top + 4, top + list.VisibleRows() - 1}) {
        QCOMPARE(backgroundOf(row), colours.color(QPalette::Base));
    }
}

void EntryListViewTest::screenReadersSeeAListOfNamedRows() {
    ShownList list;
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list.view);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::List);
    QCOMPARE(accessible->childCount(), kRows);

    const int top = 250'000;
    list.view.scrollTo(list.model.index(top, 0), QAbstractItemView::PositionAtTop);
    for (const int row : {top, top + 5}) {
        QAccessibleInterface* item = accessible->child(row);
        QVERIFY(item != nullptr);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), Text(row));
        const QRect rect = list.view.visualRect(list.model.index(row, 0));
        QCOMPARE(item->rect(),
                 QRect(list.view.viewport()->mapToGlobal(rect.topLeft()), rect.size()));
    }
}

QTEST_MAIN(EntryListViewTest)
#include "EntryListViewTest.moc"
