#pragma once

#include <QListView>

namespace tessaryn {

// The database window's list: one column of rows that all have the height of the first one,
// so a row's place is its number times that height. QListView stores a position for every row
// even with uniform sizes (half a second and 90 MB for ten million rows, and keys such as End
// wait for that layout); this view computes positions instead and keeps nothing per row.
//
// It stays a QListView so that everything built around one (the accessible list with its items,
// the delegate, tooltips, selection and keyboard handling of the item views) applies unchanged;
// only the geometry and the painting are its own.
class EntryListView final : public QListView {
    Q_OBJECT

public:
    explicit EntryListView(QWidget* parent = nullptr);

    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    [[nodiscard]] QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;
    // Ctrl+A: every row as one range, without visiting each row.
    void selectAll() override;

    // The height every row has, in pixels; 0 while the list is empty.
    [[nodiscard]] int RowHeight() const;
    // Keeps `pixels` at the bottom free of rows, for something laid over the list's lower
    // edge: the rows above it are all that scrolling counts as shown.
    void SetBottomMargin(int pixels);

protected:
    [[nodiscard]] int horizontalOffset() const override;
    [[nodiscard]] int verticalOffset() const override;
    [[nodiscard]] QModelIndex moveCursor(CursorAction cursorAction,
                                         Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    [[nodiscard]] QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    [[nodiscard]] QSize viewportSizeHint() const override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    [[nodiscard]] int Rows() const;
    [[nodiscard]] int VisibleRows() const;
    [[nodiscard]] QRect RowRect(int row) const;
    // The vertical scroll bar's range for the rows there are now and the height that shows them.
    void UpdateRowRange();
    void MeasureRow() const;

    mutable int rowHeight_ = 0;
    mutable int rowWidth_ = 0;
};

} // namespace tessaryn
