#include "platform/WindowServices.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QVariant>

namespace tessaryn {

void MakeFixedSizeWindow(QWidget& window, QSize clientArea) {
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    int menuHeight = 0;
    if (auto* mainWindow = qobject_cast<QMainWindow*>(&window)) {
        menuHeight = mainWindow->menuBar()->sizeHint().height();
    }
    window.setFixedSize(clientArea.width(), clientArea.height() + menuHeight);
}

void ShowCentredTheFirstTime(QWidget& window) {
    static constexpr char kCentred[] = "tessaryn_centred";
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!window.property(kCentred).toBool() && screen != nullptr) {
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                               screen->availableGeometry()));
        window.setProperty(kCentred, true);
    }
    window.show();
}

QColor MenuBackgroundColor() {
    return QApplication::palette("QMenu").color(QPalette::Window);
}

void EndProgram() {
    QCoreApplication::quit();
}

} // namespace tessaryn
