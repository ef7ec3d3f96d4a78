// Linked into the start-up benchmark's executables only: ends the process as soon as the first
// window has been painted, so the time from exec to exit is the time to the first paint.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

class ExitAtFirstPaint final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Queued, so the paint in progress and the flush of the window's backing store end
            // before the process does.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { ::_exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

void InstallExitAtFirstPaint() {
    QCoreApplication::instance()->installEventFilter(new ExitAtFirstPaint());
    // A start that never paints must not hang the benchmark.
    QTimer::singleShot(20'000, [] {
        std::fputs("no window was painted within 20 s\n", stderr);
        ::_exit(3);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallExitAtFirstPaint)
