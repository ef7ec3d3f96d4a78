/*
 * Watches the view and its viewport for context menu events and Shift+F10, and consumes them so
 * that the view does not answer as well. Each request is turned into a viewport point, with the
 * current row adjusted for a mouse click, and ends in Show, which runs the two callbacks around a
 * menu built afresh each time.
 */
#include "databasewindow/EntryMenu.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace tessaryn {

EntryMenu::EntryMenu(QAbstractItemView& view, QList<QAction*> actions)
    : QObject(&view), view_(view), viewport_(view.viewport()), actions_(std::move(actions)) {
    view_.installEventFilter(this);
    viewport_->installEventFilter(this);
}

bool EntryMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &view_ && watched != viewport_) {
        return false;
    }
    if (event->type() == QEvent::ContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        if (menu->reason() == QContextMenuEvent::Mouse) {
            // The event's position is relative to the widget that received it, while rows are
            // looked up in viewport coordinates, which a frame or header offsets from the view's.
            const QPoint at =
                watched == &view_ ? view_.viewport()->mapFrom(&view_, menu->pos()) : menu->pos();
            ShowAtPointer(at);
        } else {
            ShowAtCurrentRow();
        }
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == &view_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
            ShowAtCurrentRow();
            return true;
        }
    }
    return false;
}

// The menu acts on the row under the pointer, as in a file manager; on empty space it acts on
// the entries already selected.
void EntryMenu::ShowAtPointer(const QPoint& viewportPosition) {
    const QModelIndex under = view_.indexAt(viewportPosition);
    if (under.isValid() && !view_.selectionModel()->isSelected(under)) {
        view_.selectionModel()->setCurrentIndex(under, QItemSelectionModel::ClearAndSelect);
    } else if (under.isValid()) {
        // NoUpdate moves only the current row, so a selection of many survives the click.
        view_.selectionModel()->setCurrentIndex(under, QItemSelectionModel::NoUpdate);
    }
    Show(view_.viewport()->mapToGlobal(viewportPosition));
}

// Below the current row, scrolled into view; with no current row, at the list's top left.
void EntryMenu::ShowAtCurrentRow() {
    const QModelIndex current = view_.currentIndex();
    QPoint at(0, 0);
    if (current.isValid()) {
        view_.scrollTo(current);
        const QRect row = view_.visualRect(current);
        // A row cut off by the lower edge is clamped: with its bottom at 210 in a viewport 200
        // high, the menu opens at 199.
        at = QPoint(row.left() + 8, std::min(row.bottom(), view_.viewport()->height() - 1));
    }
    Show(view_.viewport()->mapToGlobal(at));
}

void EntryMenu::Show(const QPoint& globalPosition) {
    if (showing_) {
        return;
    }
    // exec runs its own event loop, in which another request can reach the filter; the flag keeps
    // a second menu from opening over the first.
    showing_ = true;
    aboutToShow_();
    QMenu menu(&view_);
    menu.setObjectName(QStringLiteral("entryMenu"));
    // The menu does not take ownership of these actions, so they outlive it.
    for (QAction* action : actions_) {
        if (action == nullptr) {
            menu.addSeparator();
        } else {
            menu.addAction(action);
        }
    }
    menu.exec(globalPosition);
    closed_();
    showing_ = false;
}

} // namespace tessaryn
