#pragma once

#include "databasewindow/RowRanges.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>

#include <functional>
#include <vector>

class QAbstractItemView;
class QFrame;
class QWidget;

namespace tessaryn {

// Reordering the list: selected entries dragged to another place in it, and Alt+Up and
// Alt+Down moving the selection by one row. The moved entries stay selected. A drag carries a
// format of its own, so it is never mistaken for files dropped from outside, and what it carries
// is only the rows: a drag of a million selected rows copies no entry.
class EntryReorder final : public QObject {
    Q_OBJECT

public:
    // Makes the moves (one step to undo); the list is changed by nothing else here.
    using Move = std::function<void(std::vector<RowMove> moves)>;

    EntryReorder(QAbstractItemView& view, Move move);

    // While this answers false (a load or a save is running) nothing moves.
    void SetAllowed(std::function<bool()> allowed) { allowed_ = std::move(allowed); }

    // The row a drop at this point of the viewport goes before: the row under it when the
    // point is in its upper half, the next one in its lower half, the end below the last row.
    [[nodiscard]] static std::size_t RowBefore(const QAbstractItemView& view, QPoint at);

    // The selection gathered before the row `to`, as a drop there does.
    void MoveSelectionBefore(std::size_t to);
    void MoveSelectionByOne(bool up);

    // What a drag of this list's rows carries in kRowsFormat: which list it came from, so that
    // rows dragged from another window, or another run of the program, are never taken for
    // rows of this one.
    [[nodiscard]] QByteArray DragData() const;
    static constexpr const char* kRowsFormat = "application/x-tessaryn-rows";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ViewportEvent(QEvent* event);
    void StartDrag();
    void Apply(const Reordering& reordering);
    void ShowDropLine(std::size_t before);

    QAbstractItemView& view_;
    // Asked of the view once: while the view is being destroyed its viewport still sends
    // events here, and the view can no longer be asked for it.
    QWidget* const viewport_;
    Move move_;
    std::function<bool()> allowed_ = [] { return true; };
    QFrame* dropLine_;
    QPoint pressedAt_;
    bool armed_ = false; // pressed on a selected row: a move past the drag distance drags
    bool dragging_ = false;
};

} // namespace tessaryn
