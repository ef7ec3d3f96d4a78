/*
 * Turns mouse drags and Alt+Up or Alt+Down into row moves. A left press on a selected row arms a
 * drag, a long enough move starts it, and the drop is translated into a row to insert before. Both
 * ways compute a Reordering from the selected ranges and meet in Apply, which hands the moves to
 * the callback and then rebuilds the selection from the rows' new places.
 */
#include "databasewindow/EntryReorder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace tessaryn {

EntryReorder::EntryReorder(QAbstractItemView& view, Move move)
    : QObject(&view), view_(view), viewport_(view.viewport()), move_(std::move(move)),
      dropLine_(new QFrame(viewport_)) {
    // Where the rows would go: a line between two rows, in the selection's colour.
    dropLine_->setObjectName(QStringLiteral("dropLine"));
    dropLine_->setAutoFillBackground(true);
    dropLine_->setBackgroundRole(QPalette::Highlight);
    // The line lies over the rows as a child of the viewport; without this it could itself be
    // taken for the widget under the pointer.
    dropLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropLine_->hide();
    view_.viewport()->setAcceptDrops(true);
    view_.installEventFilter(this);
    view_.viewport()->installEventFilter(this);
}

// The process id tells running programs apart and the object's address tells lists within one
// process apart. The address serves only as an identity to compare.
QByteArray EntryReorder::DragData() const {
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(reinterpret_cast<quintptr>(this));
}

std::size_t EntryReorder::RowBefore(const QAbstractItemView& view, QPoint at) {
    const int rows = view.model()->rowCount();
    const QModelIndex under = view.indexAt(at);
    if (!under.isValid()) {
        // Above the first row (the list scrolled to its top) or below the last one.
        return at.y() < 0 ? 0 : static_cast<std::size_t>(rows);
    }
    const QRect row = view.visualRect(under);
    // For a row with top 40 and height 20, y = 49 goes before the row and y = 50 after it. The
    // result runs from 0 to the row count, which stands for the end.
    const bool lowerHalf = at.y() >= row.top() + row.height() / 2;
    return static_cast<std::size_t>(under.row()) + (lowerHalf ? 1 : 0);
}

bool EntryReorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_) {
        return ViewportEvent(event);
    }
    if (watched == &view_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool upOrDown = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
        if (upOrDown && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
            MoveSelectionByOne(key->key() == Qt::Key_Up);
            return true;
        }
    }
    return false;
}

bool EntryReorder::ViewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex under = view_.indexAt(mouse->position().toPoint());
        // A press on a selected row keeps the selection (the view selects on the release
        // instead), so the whole selection can be dragged from any of its rows.
        armed_ = mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier &&
                 under.isValid() && view_.selectionModel()->isSelected(under);
        pressedAt_ = mouse->position().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        if (!armed_) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The release may have gone elsewhere, so a move without the left button held ends the
        // armed state.
        if ((mouse->buttons() & Qt::LeftButton) == 0) {
            armed_ = false;
            return false;
        }
        // Until the drag starts, the view must not take the move for a drag that selects.
        if ((mouse->position().toPoint() - pressedAt_).manhattanLength() >=
            QApplication::startDragDistance()) {
            // Disarmed first, because StartDrag blocks until the drag is over and the release that
            // ends it need not arrive here as a mouse event.
            armed_ = false;
            StartDrag();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        armed_ = false;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Drag enter and drag move events derive from QDropEvent, so one cast serves all three.
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* mime = drop->mimeData();
        // A missing format yields empty data, which never equals DragData, as that contains at
        // least the colon.
        if (mime == nullptr || mime->data(QLatin1String(kRowsFormat)) != DragData()) {
            return false; // files from outside: the list's drop target takes them
        }
        if (!allowed_()) {
            dropLine_->hide();
            drop->ignore();
            // Refused but still consumed, so the view does not handle these rows by its own drop
            // rules.
            return true;
        }
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        const std::size_t before = RowBefore(view_, drop->position().toPoint());
        if (event->type() == QEvent::Drop) {
            // A drop is not followed by a DragLeave, so the line has to be hidden here too.
            dropLine_->hide();
            MoveSelectionBefore(before);
        } else {
            ShowDropLine(before);
        }
        return true;
    }
    case QEvent::DragLeave:
        dropLine_->hide();
        return false;
    default:
        return false;
    }
}

void EntryReorder::StartDrag() {
    if (!allowed_() || !view_.selectionModel()->hasSelection()) {
        return;
    }
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kRowsFormat), DragData());
    QDrag drag(&view_);
    drag.setMimeData(mime);
    // The drop on this list is handled while exec is still running, and the rows are moved there,
    // so the returned action is not needed. The QDrag owns the mime data.
    drag.exec(Qt::MoveAction);
    dropLine_->hide();
}

void EntryReorder::ShowDropLine(std::size_t before) {
    const int rows = view_.model()->rowCount();
    if (rows == 0) {
        dropLine_->hide();
        return;
    }
    const bool afterLast = before >= static_cast<std::size_t>(rows);
    const QRect row =
        view_.visualRect(view_.model()->index(afterLast ? rows - 1 : static_cast<int>(before), 0));
    // The line straddles the boundary: for a row with top 40 it covers pixels 39 and 40. At the
    // top of the viewport it is clamped to 0, where it would otherwise be half hidden.
    const int y = afterLast ? row.bottom() : row.top();
    dropLine_->setGeometry(0, std::max(0, y - 1), view_.viewport()->width(), 2);
    dropLine_->show();
    dropLine_->raise();
}

void EntryReorder::MoveSelectionBefore(std::size_t to) {
    // Checked again here because this can be called directly, without a drag that has already
    // asked.
    if (allowed_()) {
        Apply(GatherBefore(SelectedRanges(*view_.selectionModel()), to));
    }
}

void EntryReorder::MoveSelectionByOne(bool up) {
    if (allowed_()) {
        Apply(ShiftByOne(SelectedRanges(*view_.selectionModel()), up,
                         static_cast<std::size_t>(view_.model()->rowCount())));
    }
}

// The moved rows stay selected; the current row is the first of them.
void EntryReorder::Apply(const Reordering& reordering) {
    // With nothing to move, the callback is not run and the selection stays as it is; it also
    // keeps placed.front() below from being reached.
    if (reordering.moves.empty()) {
        return;
    }
    move_(reordering.moves);
    const QAbstractItemModel& model = *view_.model();
    QItemSelection selection;
    // The placed ranges count rows as they are after the move, so the indexes must be made only
    // once move_ has returned. The last row is inclusive: first 3 with count 4 selects 3 to 6.
    for (const RowRange& range : reordering.placed) {
        selection.select(model.index(static_cast<int>(range.first), 0),
                         model.index(static_cast<int>(range.first + range.count - 1), 0));
    }
    const QModelIndex first = model.index(static_cast<int>(reordering.placed.front().first), 0);
    // NoUpdate sets the current row without touching the selection, which the next call then
    // replaces as a whole with the moved ranges.
    view_.selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    view_.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    view_.scrollTo(first);
}

} // namespace tessaryn
