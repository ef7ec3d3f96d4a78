#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tessaryn::test {

// Acts once on the first modal widget of type T that the code under test shows, from a polling
// timer inside the modal loop. Whatever the action leaves open (a failed check returns early) is
// rejected, and a modal widget of any kind still up after the time limit is closed, so a failing
// test reports its failure instead of blocking until QtTest gives up.
template <typename T> class ModalDriver {
public:
    explicit ModalDriver(std::function<void(T&)> action, int limitMs = 10000)
        : action_(std::move(action)), limitMs_(limitMs) {
        clock_.start();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    // Whether the action ran on a widget of type T.
    [[nodiscard]] bool Acted() const { return acted_; }
    // Whether the action left the widget open, so that the driver had to reject it.
    [[nodiscard]] bool LeftOpen() const { return leftOpen_; }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!acted_) {
            if (auto* widget = qobject_cast<T*>(modal); widget != nullptr && widget->isVisible()) {
                acted_ = true;
                action_(*widget);
                if (widget->isVisible()) {
                    leftOpen_ = true;
                    Close(widget);
                }
                timer_.stop();
                return;
            }
        }
        if (clock_.elapsed() > limitMs_) {
            if (modal != nullptr) {
                Close(modal);
            } else {
                timer_.stop();
            }
        }
    }

    static void Close(QWidget* widget) {
        if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            dialog->reject();
        } else {
            widget->close();
        }
    }

    std::function<void(T&)> action_;
    int limitMs_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool acted_ = false;
    bool leftOpen_ = false;
};

} // namespace tessaryn::test
