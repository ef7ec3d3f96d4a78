/*
 * An event filter, owned by the button it watches, turns a plain Return or Enter press into a
 * click.
 */
#include "platform/ReturnActivation.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace tessaryn {

ReturnActivation::ReturnActivation(QAbstractButton& button) : QObject(&button), button_(button) {
    button_.installEventFilter(this);
}

bool ReturnActivation::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &button_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, so that bit is ignored; Ctrl+Return passes on.
    if (!isReturn || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    // Repeats and presses on a disabled button click nothing but are still consumed.
    if (!key->isAutoRepeat() && button_.isEnabled()) {
        button_.click();
    }
    return true;
}

} // namespace tessaryn
