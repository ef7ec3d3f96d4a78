#include "databasewindow/EntryListView.h"

#include <QAccessible>
#include <QCursor>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaryn {

namespace {

// Far-off rows would overflow an int position; nothing is drawn that far away anyway.
int ClampToInt(qint64 value) {
    constexpr qint64 kLimit = std::numeric_limits<int>::max() / 2;
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

} // namespace

EntryListView::EntryListView(QWidget* parent) : QListView(parent) {
    // The scroll bar counts rows, so its range is the number of rows whatever their height.
    setVerticalScrollMode(ScrollPerItem);
    setUniformItemSizes(true);
    // A path too long for the list keeps its start and its file name, and loses its middle;
    // rows are as wide as the list, so nothing lies beside it to scroll to.
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int EntryListView::Rows() const {
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

// Every row is as high as the first one, as QListView does with uniform sizes; the first row's
// width is what the list would like to be given.
void EntryListView::MeasureRow() const {
    if (rowHeight_ > 0 || Rows() == 0) {
        return;
    }
    const QModelIndex first = model()->index(0, modelColumn(), rootIndex());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QSize size = itemDelegateForIndex(first)->sizeHint(option, first);
    rowHeight_ = std::max(1, size.height());
    rowWidth_ = std::max(0, size.width());
}

int EntryListView::RowHeight() const {
    MeasureRow();
    return Rows() == 0 ? 0 : rowHeight_;
}

void EntryListView::SetBottomMargin(int pixels) {
    setViewportMargins(0, 0, 0, std::max(0, pixels));
    updateGeometries();
}

int EntryListView::VisibleRows() const {
    const int height = RowHeight();
    return height == 0 ? 1 : std::max(1, viewport()->height() / height);
}

// A row in viewport coordinates.
QRect EntryListView::RowRect(int row) const {
    const int height = RowHeight();
    const qint64 top = (static_cast<qint64>(row) - verticalScrollBar()->value()) * height;
    return QRect(0, ClampToInt(top), viewport()->width(), height);
}

QRect EntryListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn() ||
        isIndexHidden(index)) {
        return {};
    }
    return RowRect(index.row());
}

void EntryListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.parent() != rootIndex()) {
        return;
    }
    // Rows appended since the last layout, which comes later, would have the scroll bar stop
    // short of them.
    UpdateRowRange();
    const int row = index.row();
    const int visible = VisibleRows();
    const int first = verticalScrollBar()->value();
    int target = first;
    switch (hint) {
    case EnsureVisible:
        if (row < first) {
            target = row;
        } else if (row >= first + visible) {
            target = row - visible + 1;
        }
        break;
    case PositionAtTop:
        target = row;
        break;
    case PositionAtBottom:
        target = row - visible + 1;
        break;
    case PositionAtCenter:
        target = row - visible / 2;
        break;
    }
    verticalScrollBar()->setValue(target);
}

QModelIndex EntryListView::indexAt(const QPoint& point) const {
    const int height = RowHeight();
    if (height == 0 || point.y() < 0 || point.x() < 0) {
        return {};
    }
    const qint64 row = verticalScrollBar()->value() + point.y() / height;
    if (row >= Rows() || point.x() >= viewport()->width()) {
        return {};
    }
    return model()->index(static_cast<int>(row), modelColumn(), rootIndex());
}

void EntryListView::doItemsLayout() {
    // Nothing to place: only the scroll bars follow the number of rows.
    MeasureRow();
    QAbstractItemView::doItemsLayout();
}

void EntryListView::reset() {
    rowHeight_ = 0;
    QListView::reset();
}

// The item view's own goes through every row, which over ten million rows held the window for
// a tenth of a second; this view hides no row, so all of them are one range.
void EntryListView::selectAll() {
    const QAbstractItemView::SelectionMode mode = selectionMode();
    if (selectionModel() == nullptr || Rows() == 0 ||
        (mode != ExtendedSelection && mode != MultiSelection)) {
        QListView::selectAll();
        return;
    }
    const QItemSelection every(model()->index(0, modelColumn(), rootIndex()),
                               model()->index(Rows() - 1, modelColumn(), rootIndex()));
    selectionModel()->select(every, QItemSelectionModel::ClearAndSelect);
}

int EntryListView::horizontalOffset() const {
    return 0; // rows are elided to the list's width, never scrolled sideways
}

int EntryListView::verticalOffset() const {
    return ClampToInt(static_cast<qint64>(verticalScrollBar()->value()) * RowHeight());
}

QModelIndex EntryListView::moveCursor(CursorAction cursorAction,
                                      Qt::KeyboardModifiers /*modifiers*/) {
    const int rows = Rows();
    if (rows == 0) {
        return {};
    }
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        return model()->index(0, modelColumn(), rootIndex());
    }
    qint64 row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= VisibleRows();
        break;
    case MovePageDown:
        row += VisibleRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break; // one column: sideways goes nowhere
    }
    row = std::clamp<qint64>(row, 0, rows - 1);
    return model()->index(static_cast<int>(row), modelColumn(), rootIndex());
}

void EntryListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int height = RowHeight();
    const int rows = Rows();
    QItemSelection selection;
    if (height > 0 && rows > 0) {
        const QRect area = rect.normalized();
        const int first = verticalScrollBar()->value();
        // Rounded down, so a corner above the viewport (Shift+Down from a row scrolled out of
        // view) names the row it is on, not the first one shown.
        const auto rowAt = [first, height](int y) {
            return first + static_cast<qint64>(std::floor(static_cast<double>(y) / height));
        };
        const qint64 top = std::max<qint64>(0, rowAt(area.top()));
        const qint64 bottom = rowAt(area.bottom());
        if (bottom >= 0 && top < rows) {
            const int last = static_cast<int>(std::min<qint64>(bottom, rows - 1));
            selection.select(model()->index(static_cast<int>(top), modelColumn(), rootIndex()),
                             model()->index(last, modelColumn(), rootIndex()));
        }
    }
    selectionModel()->select(selection, command);
}

QRegion EntryListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int first = verticalScrollBar()->value();
    const int last = first + VisibleRows();
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || !range.isValid()) {
            continue;
        }
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom) {
            region += RowRect(top).united(RowRect(bottom));
        }
    }
    return region;
}

void EntryListView::UpdateRowRange() {
    const int visible = VisibleRows();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, std::max(0, Rows() - visible));
}

void EntryListView::updateGeometries() {
    UpdateRowRange();
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void EntryListView::scrollContentsBy(int dx, int dy) {
    const qint64 pixels = static_cast<qint64>(dy) * RowHeight();
    if (std::abs(pixels) >= viewport()->height()) {
        viewport()->update();
        return;
    }
    viewport()->scroll(dx, static_cast<int>(pixels));
}

void EntryListView::paintEvent(QPaintEvent* event) {
    const int height = RowHeight();
    const int rows = Rows();
    if (height == 0 || rows == 0) {
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State baseState = option.state;
    QPainter painter(viewport());

    const QRect area = event->rect();
    const int first = verticalScrollBar()->value();
    const qint64 top = first + std::max(0, area.top()) / height;
    const qint64 bottom = std::min<qint64>(first + std::max(0, area.bottom()) / height, rows - 1);

    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel* selections = selectionModel();
    const QModelIndex hover = viewport()->underMouse()
                                  ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                  : QModelIndex();
    for (qint64 row = top; row <= bottom; ++row) {
        const QModelIndex index = model()->index(static_cast<int>(row), modelColumn(), rootIndex());
        option.rect = RowRect(static_cast<int>(row));
        option.state = baseState;
        if (selections != nullptr && selections->isSelected(index)) {
            option.state |= QStyle::State_Selected;
        }
        if ((baseState & QStyle::State_Enabled) != 0) {
            const bool enabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
            option.state.setFlag(QStyle::State_Enabled, enabled);
            option.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void EntryListView::resizeEvent(QResizeEvent* event) {
    // Height taken from the rows after the current row was scrolled into view (a margin kept
    // free at the bottom, a scroll bar that comes): what was shown whole stays so.
    const QModelIndex current = currentIndex();
    const bool currentWhole = current.isValid() && RowHeight() > 0 &&
                              RowRect(current.row()).top() >= 0 &&
                              RowRect(current.row()).bottom() < event->oldSize().height();
    // QListView would lay its rows out again; here only the scroll bars change.
    QAbstractItemView::resizeEvent(event);
    if (currentWhole && RowRect(current.row()).bottom() >= viewport()->height()) {
        scrollTo(current);
    }
}

void EntryListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        rowHeight_ = 0;
        scheduleDelayedItemsLayout();
    }
    QListView::changeEvent(event);
}

QSize EntryListView::viewportSizeHint() const {
    const qint64 height = static_cast<qint64>(Rows()) * RowHeight();
    return QSize(rowWidth_, ClampToInt(height));
}

void EntryListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (start == 0) {
        rowHeight_ = 0; // a new first row sets the height
    }
    QListView::rowsInserted(parent, start, end);
}

void EntryListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    if (start == 0) {
        rowHeight_ = 0;
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void EntryListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    if (topLeft.row() == 0) {
        const int height = rowHeight_;
        rowHeight_ = 0;
        if (RowHeight() != height) {
            updateGeometries(); // the scroll bar counts the rows that fit
        }
    }
    // QListView's own version would measure the rows it placed; there are none.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// QListView names the accessible child by its own layout, which this view does not fill; a
// screen reader is told the row, which is the child's number in a one-column list.
void EntryListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void EntryListView::selectionChanged(const QItemSelection& selected,
                                     const QItemSelection& deselected) {
    if (QAccessible::isActive()) {
        const auto tell = [this](const QItemSelection& rows, QAccessible::Event kind) {
            if (rows.isEmpty() || !rows.constFirst().isValid()) {
                return;
            }
            QAccessibleEvent event(this, kind);
            event.setChild(rows.constFirst().top());
            QAccessible::updateAccessibility(&event);
        };
        tell(selected, QAccessible::SelectionAdd);
        tell(deselected, QAccessible::SelectionRemove);
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

} // namespace tessaryn
