/*
 * Sizes, places and colours windows through free functions that share no state; whether a window
 * was centred before is remembered as a property on that window. Both ways of fixing a size end in
 * SetFixedClientSize, which adds the menu bar to the client area. A dialog given its parent from
 * DialogParent can be placed by CentreOnParent, which reads the parent back from the dialog and
 * leaves the dialog where it is when that parent is missing or hidden.
 */
#include "platform/WindowServices.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QVariant>

#include <algorithm>

namespace tessaryn {

void MakeFixedSizeWindow(QWidget& window, QSize clientArea) {
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    SetFixedClientSize(window, clientArea);
}

void SetFixedClientSize(QWidget& window, QSize clientArea) {
    int menuHeight = 0;
    if (auto* mainWindow = qobject_cast<QMainWindow*>(&window)) {
        // The size hint serves even before the bar has been laid out: a 400 by 300 client area
        // under a 22 pixel bar gives a 400 by 322 window. menuBar() creates an empty bar when the
        // window has none.
        menuHeight = mainWindow->menuBar()->sizeHint().height();
    }
    window.setFixedSize(clientArea.width(), clientArea.height() + menuHeight);
}

namespace {

// A window the user works in: shown, and a window of its own rather than a dialog, menu or tip.
bool IsShownMainWindow(const QWidget* widget) {
    // Compared for equality, not as a bit test, because dialogs, popups and tool tips carry the
    // Qt::Window bit too.
    return widget != nullptr && widget->isWindow() && widget->isVisible() &&
           !widget->isMinimized() && widget->windowType() == Qt::Window;
}

} // namespace

QWidget* DialogParent(QWidget* asking) {
    QWidget* window = asking != nullptr ? asking->window() : nullptr;
    if (window != nullptr && window->isVisible()) {
        return window;
    }
    if (QWidget* active = QApplication::activeWindow(); IsShownMainWindow(active)) {
        return active;
    }
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (IsShownMainWindow(topLevel)) {
            return topLevel;
        }
    }
    return nullptr;
}

void CentreOnParent(QWidget& dialog) {
    const QWidget* parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (parent == nullptr || !parent->isVisible()) {
        return;
    }
    // The geometry of a window is its client area's; placed by it, a dialog lands where asked
    // whatever frame the window manager puts around it.
    QRect placed(QPoint(), dialog.size());
    placed.moveCenter(parent->geometry().center());
    if (const QScreen* screen = parent->screen()) {
        // Room above for a title bar like the parent's, so that it stays on the screen.
        const int titleBar = parent->geometry().top() - parent->frameGeometry().top();
        const QRect room = screen->availableGeometry().adjusted(0, titleBar, 0, 0);
        // right() is the last pixel inside, hence the + 1: with room from 0 to 999, a dialog 300
        // wide at 800 moves to 700. The max is applied last, so a dialog wider than the room keeps
        // its left edge in view.
        placed.moveLeft(
            std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
        placed.moveTop(
            std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
    }
    dialog.setGeometry(placed);
}

void ShowCentredTheFirstTime(QWidget& window) {
    static constexpr char kCentred[] = "tessaryn_centred";
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // The mark is set only when a screen was found, so a call without one leaves the centring to a
    // later call.
    if (!window.property(kCentred).toBool() && screen != nullptr) {
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                               screen->availableGeometry()));
        window.setProperty(kCentred, true);
    }
    window.show();
}

QPalette WithMenuColours(QPalette palette) {
    const QPalette menu = QApplication::palette("QMenu");
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor background = menu.color(group, QPalette::Window);
        const QColor text = menu.color(group, QPalette::WindowText);
        // Roles outside these two lists, such as the highlight, keep the colours of the palette
        // passed in.
        for (const QPalette::ColorRole role :
             {QPalette::Window, QPalette::Base, QPalette::Button}) {
            palette.setColor(group, role, background);
        }
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(group, role, text);
        }
    }
    return palette;
}

void EndProgram() {
    QCoreApplication::quit();
}

} // namespace tessaryn
