// The longest the window's thread goes without turning its event loop while the large database
// is opened from the command line, while End is pressed on the full list, while every entry is
// selected with Ctrl+A and removed with Delete, while that removal is undone, and while it is
// saved under a new name: a 1 ms heartbeat timer's largest gap. Prints the median of five rounds
// and the range. bench_stall [rounds]
#include "BenchDatabase.h"
#include "WindowDriver.h"

#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace tessaryn;

namespace {

// Ticks every millisecond and keeps the largest gap between two ticks. Work the window's thread
// does between ticks, an event handler or a blocking call alike, shows as a gap.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
        clock_.start();
    }
    void Restart() {
        longest_ = 0;
        last_ = clock_.nsecsElapsed();
    }
    // The gap up to now counts too: work that has not yet returned to the event loop.
    [[nodiscard]] double LongestMs() {
        Tick();
        return static_cast<double>(longest_) / 1e6;
    }

private:
    void Tick() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void RunEventsWhile(const std::function<bool()>& busy) {
    while (busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void RunEventsFor(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

struct Round {
    double open = 0;
    double end = 0;
    double removeAll = 0;
    double undo = 0;
    double save = 0;
};

Round Measure(Heartbeat& heartbeat, const bench::LargeDatabase& database) {
    Round round;
    bench::TempFolder appFolder;
    RunEventsFor(20);
    heartbeat.Restart();
    // The start itself runs on the window's thread, between two ticks.
    bench::CommandLineStart start(appFolder.Path(), database.path);
    frmDTB& window = *start.Main().DatabaseWindow();
    RunEventsWhile([&] { return window.Work().Loading(); });
    round.open = heartbeat.LongestMs();

    auto* list = window.findChild<QListView*>(QStringLiteral("List1"));
    list->setCurrentIndex(list->model()->index(0, 0));
    RunEventsFor(20);
    heartbeat.Restart();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(list, &release);
    RunEventsFor(100); // the repaint at the end of the list
    round.end = heartbeat.LongestMs();
    if (list->currentIndex().row() != list->model()->rowCount() - 1) {
        std::fputs("End did not reach the last entry\n", stderr);
        std::exit(2);
    }

    // Ctrl+A, then Delete (its action, as the key's shortcut would trigger it): one removal of
    // every row; then Ctrl+Z puts them all back.
    const int rows = list->model()->rowCount();
    RunEventsFor(20);
    heartbeat.Restart();
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(list, &selectAll);
    RunEventsFor(20);
    window.findChild<QAction*>(QStringLiteral("removeFromList"))->trigger();
    RunEventsFor(100);
    round.removeAll = heartbeat.LongestMs();
    if (list->model()->rowCount() != 0) {
        std::fputs("Ctrl+A and Delete left entries\n", stderr);
        std::exit(2);
    }
    RunEventsFor(20);
    heartbeat.Restart();
    window.findChild<QAction*>(QStringLiteral("undoEdit"))->trigger();
    RunEventsFor(100);
    round.undo = heartbeat.LongestMs();
    if (list->model()->rowCount() != rows) {
        std::fputs("Undo did not bring every entry back\n", stderr);
        std::exit(2);
    }

    start.Services().dialogs.QueueChoice(QString::fromStdString(appFolder.File("Saved.dtb")));
    RunEventsFor(20);
    heartbeat.Restart();
    window.findChild<QAction*>(QStringLiteral("saveas"))->trigger();
    RunEventsWhile([&] { return window.Work().Saving(); });
    round.save = heartbeat.LongestMs();
    return round;
}

void Report(const char* what, std::vector<double> gaps) {
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps[gaps.size() / 2];
    std::printf("stall %-14s median %7.1f ms  (min %.1f, max %.1f)  goal <= 50 ms: %s\n", what,
                median, gaps.front(), gaps.back(), median <= 50.0 ? "MET" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench::UseOffscreenUnlessSet();
    QApplication application(argc, argv);
    const bench::LargeDatabase database;
    std::printf("stall: %zu entries, file %zu bytes, %d rounds\n", bench::LargeEntryCount(),
                database.fileSize, rounds);
    Heartbeat heartbeat;
    std::vector<double> open;
    std::vector<double> end;
    std::vector<double> removeAll;
    std::vector<double> undo;
    std::vector<double> save;
    for (int i = 0; i < rounds; ++i) {
        const Round round = Measure(heartbeat, database);
        open.push_back(round.open);
        end.push_back(round.end);
        removeAll.push_back(round.removeAll);
        undo.push_back(round.undo);
        save.push_back(round.save);
    }
    Report("open", open);
    Report("End", end);
    Report("Ctrl+A, Delete", removeAll);
    Report("Undo", undo);
    Report("Save", save);
    return 0;
}
