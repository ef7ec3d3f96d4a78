#include "databasewindow/EntryActivation.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace tessaryn {

EntryActivation::EntryActivation(QAbstractItemView& view, std::function<void()> open)
    : QObject(&view), view_(view), open_(std::move(open)) {
    view_.installEventFilter(this);
    // Not QAbstractItemView::activated: with the desktop set to open on a single click it fires
    // on every click, and a click on the list must only select.
    connect(&view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (view_.selectionModel()->isSelected(index)) {
            open_();
        }
    });
}

bool EntryActivation::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &view_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!isReturn || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    if (view_.selectionModel()->hasSelection()) {
        open_();
    }
    // Consumed either way: Return on the list never reaches a default button of the window.
    return true;
}

} // namespace tessaryn
