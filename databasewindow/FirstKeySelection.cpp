/*
 * Filters the view's key presses before the view sees them: with no row selected, a plain
 * navigation key is either answered here or given a starting row and passed on.
 */
#include "databasewindow/FirstKeySelection.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace tessaryn {

// The view is also the parent, so the filter is destroyed with it.
FirstKeySelection::FirstKeySelection(QAbstractItemView& view) : QObject(&view), view_(view) {
    view_.installEventFilter(this);
}

bool FirstKeySelection::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &view_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrows on the number pad carry KeypadModifier, so that one is let through; Shift or Ctrl
    // leaves the key to the view.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
        view_.selectionModel()->hasSelection() || view_.model()->rowCount() == 0) {
        return false;
    }
    const QModelIndex first = view_.model()->index(0, 0);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_PageUp:
        view_.selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
        view_.scrollTo(first);
        // Consumed, or Down would go on to row 1.
        return true;
    case Qt::Key_End:
    case Qt::Key_PageDown:
        // The view moves on from row 0 and selects where it lands.
        view_.selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        return false;
    default:
        return false;
    }
}

} // namespace tessaryn
