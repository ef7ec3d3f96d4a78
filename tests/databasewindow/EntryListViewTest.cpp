/*
 * Drives the database window's list view with real key, mouse and tooltip events and checks which
 * row is current, where rows lie, what is painted and what screen readers are told. Several tests
 * share ShownList, a view over a million rows, and compare the view's own geometry, visualRect,
 * indexAt and the scroll bar, with plain arithmetic on row numbers. The last two build small
 * models of their own, one to follow a long path through delegate and style, the other to append
 * chunks while the selection moves. Each test waits for the window to be exposed before it checks
 * anything.
 */
#include "databasewindow/EntryListView.h"
#include "core/EntryChunks.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/FilePresence.h"
#include "databasewindow/MissingFileDelegate.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QtTest>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace tessaryn;

namespace {

constexpr int kRows = 1'000'000;

// The row number ends the text, so no two rows read alike and a wrong row shows up in a
// comparison. Row 777,777 gives "/srv/archive/folder 85/file 777777".
std::string Entry(int row) {
    return "/srv/archive/folder " + std::to_string(row % 977) + "/file " + std::to_string(row);
}

QString Text(int row) {
    return QString::fromStdString(Entry(row));
}

// A million entries in the real model behind the view, shown in the database window's size.
struct ShownList {
    // Declared before the view and so destroyed after it: the view never outlives the model it
    // shows.
    EntryListModel model;
    EntryListView view;

    ShownList() {
        model.BeginAppending();
        for (int row = 0; row < kRows; ++row) {
            model.Append(Entry(row));
        }
        model.EndAppending();
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        // The model is attached only once it is full, so the view takes in a million rows at one
        // stroke and follows none of the appends.
        view.setModel(&model);
        view.resize(297, 277);
        view.show();
    }

    // Counts whole rows only, since the division drops the rest: a viewport 270 pixels high with
    // rows of 20 gives 13, not the half row below them.
    [[nodiscard]] int VisibleRows() const { return view.viewport()->height() / view.RowHeight(); }
    [[nodiscard]] bool RowFullyShown(int row) const {
        return view.viewport()->rect().contains(view.visualRect(model.index(row, 0)));
    }
    // Comparing this with a list of one row shows both that the row is selected and that an
    // earlier selection is gone.
    [[nodiscard]] QList<int> SelectedRows() const {
        QList<int> rows;
        for (const QModelIndex& index : view.selectionModel()->selectedIndexes()) {
            rows.append(index.row());
        }
        return rows;
    }
};

// Paints as usual, and keeps the last option the view gave each row to be painted with.
class RecordingDelegate final : public QStyledItemDelegate {
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A later paint of the same row replaces the earlier record. The base class fills in the
        // text on a copy of its own, so the record holds the view's settings, such as rectangle,
        // font and elide mode, but not the text.
        painted[index.row()] = option;
        QStyledItemDelegate::paint(painter, option, index);
    }

    // Mutable because paint is const in the base class and still has to write here.
    mutable std::map<int, QStyleOptionViewItem> painted;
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
    void longPathsKeepTheirStartAndFileName();
    void endShowsTheLastEntryWholeWhileALoadAppends_data();
    void endShowsTheLastEntryWholeWhileALoadAppends();
};

void EntryListViewTest::keysMoveFromTheFirstPaintOn_data() {
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("pages"); // expected = start + pages * visible rows + rows
    QTest::addColumn<int>("rows");

    // Keys are stored as int to match the column's type, and the test casts them back to Qt::Key.
    QTest::newRow("End goes to the last entry") << 0 << int(Qt::Key_End) << 0 << kRows - 1;
    QTest::newRow("Home goes to the first") << 500'000 << int(Qt::Key_Home) << 0 << -500'000;
    // The page size depends on the font and the style, so the table gives pages and the test
    // multiplies by the rows it finds visible: with 13 of them, row 10 leads to row 23.
    QTest::newRow("Page Down moves one page") << 10 << int(Qt::Key_PageDown) << 1 << 0;
    QTest::newRow("Page Up moves one page") << 900'000 << int(Qt::Key_PageUp) << -1 << 0;
    QTest::newRow("Down moves one row") << 123'456 << int(Qt::Key_Down) << 0 << 1;
    QTest::newRow("Up moves one row") << 123'456 << int(Qt::Key_Up) << 0 << -1;
    QTest::newRow("Down stops at the last entry") << kRows - 1 << int(Qt::Key_Down) << 0 << 0;
    QTest::newRow("Up stops at the first entry") << 0 << int(Qt::Key_Up) << 0 << 0;
    // Only two rows are left below the start, less than a page, so the move is given in rows:
    // kRows - 3 + 2 is the last row.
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
    // The selection must follow the current row, and the row must have been scrolled wholly into
    // view, not just made current.
    QCOMPARE(list.SelectedRows(), QList<int>{expected});
    QVERIFY(list.RowFullyShown(expected));
}

void EntryListViewTest::pointsAndRowsAgreeAnywhereInTheList() {
    ShownList list;
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    // The last of these is the furthest the list scrolls with its final row whole at the bottom.
    for (const int top : {0, 1, 654'321, kRows - list.VisibleRows()}) {
        list.view.scrollTo(list.model.index(top, 0), QAbstractItemView::PositionAtTop);
        // The scroll bar counts rows, not pixels: its value is the number of the row at the top.
        QCOMPARE(list.view.verticalScrollBar()->value(), top);
        for (const int row : {top, top + 1, top + list.VisibleRows() - 1}) {
            const QRect rect = list.view.visualRect(list.model.index(row, 0));
            // The top row starts at 0 in the viewport and the others follow without a gap: with
            // rows of 20 pixels the third starts at 40.
            QCOMPARE(rect.top(), (row - top) * list.view.RowHeight());
            QCOMPARE(list.view.indexAt(rect.center()).row(), row);
            QCOMPARE(list.view.indexAt(rect.topLeft()).row(), row);
            // QRect's bottom is the last pixel inside the rectangle, so this point still belongs
            // to the row and not to the next one.
            QCOMPARE(list.view.indexAt(rect.bottomLeft()).row(), row);
        }
        const int clicked = top + 2;
        // Mouse events go to the viewport, whose coordinates visualRect uses. The row clicked in
        // the pass before must lose its selection.
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {},
                          list.view.visualRect(list.model.index(clicked, 0)).center());
        QCOMPARE(list.SelectedRows(), QList<int>{clicked});
    }
    // Below the last row there is none.
    const QRect last = list.view.visualRect(list.model.index(kRows - 1, 0));
    // One row height below the last centre is where row kRows would be. The loop has left the list
    // scrolled to its end, so the last row is in view.
    QVERIFY(!list.view.indexAt(last.center() + QPoint(0, last.height())).isValid());
}

void EntryListViewTest::tooltipShowsTheRowUnderTheMouse() {
    ShownList list;
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    const int row = 777'777;
    list.view.scrollTo(list.model.index(row, 0), QAbstractItemView::PositionAtCenter);
    const QPoint at = list.view.visualRect(list.model.index(row, 0)).center();
    // The event is sent straight to the viewport with the point in both local and screen
    // coordinates, so the test need not hover and wait for the tooltip's delay.
    QHelpEvent help(QEvent::ToolTip, at, list.view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.view.viewport(), &help);
    // Checks again and again until the text is there or the time runs out, so the tooltip may
    // appear a little later.
    QTRY_COMPARE(QToolTip::text(), Text(row));
    // The tooltip belongs to the whole application, so it is put away before the next test.
    QToolTip::hideText();
}

void EntryListViewTest::paintsTheSelectedRowAndOnlyIt() {
    ShownList list;
    QPalette colours = list.view.palette();
    // Two colours far apart, so that a highlighted row cannot pass for a plain one within the
    // tolerance below.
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
    // Includes the neighbours on both sides of the selected row, where a highlight painted too
    // high or too low would show, and the first and last whole rows. These must match exactly, as
    // no shading applies to them.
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
    // The children are the rows and nothing else, so a child's number is its row number.
    QCOMPARE(accessible->childCount(), kRows);

    const int top = 250'000;
    list.view.scrollTo(list.model.index(top, 0), QAbstractItemView::PositionAtTop);
    for (const int row : {top, top + 5}) {
        QAccessibleInterface* item = accessible->child(row);
        QVERIFY(item != nullptr);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), Text(row));
        const QRect rect = list.view.visualRect(list.model.index(row, 0));
        // Screen readers work in screen coordinates: the corner is mapped from the viewport, while
        // the size stays the same.
        QCOMPARE(item->rect(),
                 QRect(list.view.viewport()->mapToGlobal(rect.topLeft()), rect.size()));
    }
}

// The view paints rows as wide as it is, elided in their middle; the database window's
// delegate then cuts out the folders before the file name.
void EntryListViewTest::longPathsKeepTheirStartAndFileName() {
    const QString name = QStringLiteral("the report that matters.pdf");
    const QString path =
        QStringLiteral("/home/ann/Documents/Projects/2024/Quarterly reports/Archive/Final/") + name;
    const QString longName = QStringLiteral("/home/ann/") + QString(300, QLatin1Char('n'));
    EntryListModel model;
    model.Append(path.toStdString());
    // 5009 bytes, more than the 4096 a row shows, for the checks of the shortened text at the end.
    model.Append("/" + std::string(5000, 'x') + "/end.txt");
    model.Append(longName.toStdString());
    model.Append("/home/ann/short.txt");
    EntryListView view;
    RecordingDelegate recorder;
    view.setItemDelegate(&recorder);
    view.setModel(&model);
    view.resize(297, 277);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Paints at once, where update() would only ask for a paint later, so the recorder has row 0
    // when the next line looks for it.
    view.viewport()->repaint();
    QVERIFY(recorder.painted.count(0) == 1);
    // A reference into the recorder's map: another paint of row 0 would change it in place.
    const QStyleOptionViewItem& base = recorder.painted.at(0);
    QCOMPARE(base.textElideMode, Qt::ElideMiddle);
    QCOMPARE(base.rect.width(), view.viewport()->width());
    QVERIFY(!view.horizontalScrollBar()->isVisible());

    // The text the style draws in such a row, with the row's width and font.
    FilePresence presence([](const std::string&) { return FilePresence::State::Present; });
    MissingFileDelegate delegate(model, presence);
    // Repeats the steps of a paint without painting: the recorded option gets the row's own
    // rectangle, the delegate sets text and elide mode, and the style tells how much room the text
    // has.
    const auto drawn = [&](int row) {
        QStyleOptionViewItem option = base;
        option.rect = view.visualRect(model.index(row, 0));
        option = delegate.OptionFor(model.index(row, 0), option);
        const QRect room =
            view.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &view);
        // Qt's common style keeps this margin free on both sides of an item's text. With 290
        // pixels of room and a margin of 3, 284 are left for the text.
        const int margin =
            view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
        return option.fontMetrics.elidedText(option.text, option.textElideMode,
                                             room.width() - 2 * margin);
    };
    const QChar ellipsis(0x2026);
    QVERIFY2(drawn(0).contains(ellipsis) && drawn(0).endsWith(QLatin1Char('/') + name) &&
                 drawn(0).startsWith(QStringLiteral("/home/")),
             qPrintable(drawn(0)));
    // A file name too long for the row on its own: both ends show.
    QVERIFY2(drawn(2).contains(ellipsis) && drawn(2).startsWith(QStringLiteral("/home/ann/n")) &&
                 drawn(2).endsWith(QStringLiteral("nnn")),
             qPrintable(drawn(2)));
    // A path that fits comes out unchanged, without an ellipsis.
    QCOMPARE(drawn(3), QStringLiteral("/home/ann/short.txt"));

    // The tooltip and what a screen reader is told hold the whole path, and the first 4 KiB of
    // an entry longer than any path.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(accessible != nullptr);
    for (const int row : {0, 1}) {
        const QString shown = model.index(row, 0).data(Qt::DisplayRole).toString();
        QCOMPARE(model.index(row, 0).data(Qt::ToolTipRole).toString(), shown);
        QCOMPARE(accessible->child(row)->text(QAccessible::Description), shown);
    }
    QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), path);
    // The entry is plain ASCII, one character to a byte: 4096 of them and the ellipsis.
    QCOMPARE(model.index(1, 0).data(Qt::AccessibleDescriptionRole).toString().size(), 4097);
}

// A load appends its chunks between the window's events, so End can come while the view has yet
// to take in the rows just added; and the find field, laid over the list's lower edge, takes
// height from the rows after the selected one was scrolled into view.
void EntryListViewTest::endShowsTheLastEntryWholeWhileALoadAppends_data() {
    QTest::addColumn<bool>("placeholder");
    QTest::addColumn<int>("chunkRows");
    QTest::addColumn<QString>("how"); // a key, or the find's way of selecting an entry
    QTest::addColumn<bool>("fieldOverTheBottom");

    QTest::newRow("End below the placeholder") << true << 5000 << QStringLiteral("End") << false;
    QTest::newRow("Ctrl+End below the placeholder")
        << true << 5000 << QStringLiteral("Ctrl+End") << false;
    QTest::newRow("a find of the last entry") << true << 5000 << QStringLiteral("find") << false;
    // Without the placeholder the model starts with no rows, so the first chunk also takes the
    // view from empty to filled.
    QTest::newRow("End in an emptied list") << false << 5000 << QStringLiteral("End") << false;
    // One row at a time, the list grows from a single row to 60 over the test, so it is checked
    // while still shorter than the view and also later.
    QTest::newRow("End, then the field over the bottom, a chunk of a row")
        << false << 1 << QStringLiteral("End") << true;
    QTest::newRow("a find, then the field over the bottom")
        << true << 5000 << QStringLiteral("find") << true;
}

void EntryListViewTest::endShowsTheLastEntryWholeWhileALoadAppends() {
    QFETCH(bool, placeholder);
    QFETCH(int, chunkRows);
    QFETCH(QString, how);
    QFETCH(bool, fieldOverTheBottom);
    EntryListModel model;
    if (placeholder) {
        model.Append("DATABASE");
    }
    EntryListView view;
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setModel(&model);
    view.resize(297, 277);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The check for an empty rectangle keeps a row that has no place in the view yet from counting
    // as shown.
    const auto shownWhole = [&](const QModelIndex& index) {
        const QRect rect = view.visualRect(index);
        return !rect.isEmpty() && view.viewport()->rect().contains(rect);
    };
    const auto where = [&](int round, const QModelIndex& index) {
        return QStringLiteral("round %1: row %2 ends at %3, the viewport at %4")
            .arg(round)
            .arg(index.row())
            .arg(view.visualRect(index).bottom())
            .arg(view.viewport()->rect().bottom())
            .toLocal8Bit();
    };
    // Counts on from chunk to chunk, so the entries stay distinct: with chunks of 5000 the second
    // starts at entry 5000.
    int next = 0;
    const auto appendChunk = [&] {
        EntryChunk chunk;
        for (int row = 0; row < chunkRows; ++row, ++next) {
            chunk.Append(Entry(next));
        }
        model.AppendChunk(std::move(chunk));
    };
    for (int round = 0; round < 40; ++round) {
        // A chunk, then End before the view has seen any event since.
        appendChunk();
        if (!view.currentIndex().isValid()) {
            // As the focus gives it in a list that has rows: End then goes from there.
            view.selectionModel()->setCurrentIndex(model.index(0, 0),
                                                   QItemSelectionModel::NoUpdate);
        }
        // A plain index is not adjusted when the model changes. It stays right here because later
        // chunks go in below it and shift no row.
        const QModelIndex last = model.index(model.rowCount() - 1, 0);
        if (how == QStringLiteral("find")) {
            // Selects through the selection model and then scrolls by an explicit call, with no
            // key event involved.
            view.selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect);
            view.scrollTo(last);
        } else {
            QTest::keyClick(&view, Qt::Key_End,
                            how == QStringLiteral("Ctrl+End") ? Qt::ControlModifier
                                                              : Qt::NoModifier);
        }
        // The current row must be right at once, before any event is processed; where the row lies
        // is checked only after the events have run.
        QCOMPARE(view.currentIndex(), last);
        QCoreApplication::processEvents();
        QVERIFY2(shownWhole(last), where(round, last).constData());
        if (fieldOverTheBottom) {
            // The field opens over the list's lower edge, and closes again.
            view.SetBottomMargin(round % 2 == 0 ? view.RowHeight() * 3 / 2 : 0);
            QCoreApplication::processEvents();
            QVERIFY2(shownWhole(last), where(round, last).constData());
        }
        // The next chunk leaves the selection where it was, still whole.
        if (round % 2 == 0) {
            appendChunk();
            QCoreApplication::processEvents();
            QVERIFY2(shownWhole(last), where(round, last).constData());
        }
    }
}

QTEST_MAIN(EntryListViewTest)
#include "EntryListViewTest.moc"
