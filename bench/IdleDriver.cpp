// CPU time the program uses while the database window sits open and nothing happens, against a
// bare 10 ms timer doing nothing: bench_idle <file.dtb> [seconds] [row to select]
// With a row selected, Timer1 looks at that entry on every tick; a database of one huge line
// shows whether a tick costs more with it.
#include "BenchDatabase.h"
#include "RatioReport.h"
#include "WindowDriver.h"

#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QListView>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double CpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for the given time and returns the CPU seconds it used.
double IdleFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    const double before = CpuSeconds();
    loop.exec();
    return CpuSeconds() - before;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tessaryn;
    if (argc < 2) {
        std::fputs("usage: bench_idle <file.dtb> [seconds] [row to select]\n", stderr);
        return 1;
    }
    const int milliseconds = (argc > 2 ? std::atoi(argv[2]) : 10) * 1000;
    const int selectedRow = argc > 3 ? std::atoi(argv[3]) : -1;
    bench::UseOffscreenUnlessSet();
    QApplication application(argc, argv);

    double windowCpu = 0.0;
    long ticks = 0;
    {
        bench::TempFolder appFolder;
        bench::CommandLineStart start(appFolder.Path(), argv[1]);
        start.WaitForListPaint();
        frmDTB& window = *start.Main().DatabaseWindow();
        if (selectedRow >= 0) {
            // The load runs beside the window; the row must be there to be selected.
            start.WaitForEntries(static_cast<std::size_t>(selectedRow) + 1);
            auto* list = window.findChild<QListView*>(QStringLiteral("List1"));
            list->selectionModel()->select(list->model()->index(selectedRow, 0),
                                           QItemSelectionModel::ClearAndSelect);
        }
        // Quiet means after the load, which runs beside the window for a second or more at
        // ten million entries; then whatever follows it settles before the time is measured.
        while (window.Work().Loading()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        IdleFor(500);
        QObject::connect(window.findChild<QTimer*>(QStringLiteral("Timer1")), &QTimer::timeout,
                         [&ticks] { ++ticks; });
        windowCpu = IdleFor(milliseconds);
    }

    long bareTicks = 0;
    QTimer bare;
    bare.setInterval(10);
    QObject::connect(&bare, &QTimer::timeout, [&bareTicks] { ++bareTicks; });
    bare.start();
    const double bareCpu = IdleFor(milliseconds);

    const double seconds = milliseconds / 1000.0;
    std::printf("idle database window: %.3f s CPU over %.0f s (%.2f%% of one core), %ld timer "
                "wakeups, %.1f us each\n",
                windowCpu, seconds, 100.0 * windowCpu / seconds, ticks,
                ticks > 0 ? 1e6 * windowCpu / static_cast<double>(ticks) : 0.0);
    std::printf("bare 10 ms timer:      %.3f s CPU over %.0f s (%.2f%% of one core), %ld timer "
                "wakeups, %.1f us each\n",
                bareCpu, seconds, 100.0 * bareCpu / seconds, bareTicks,
                bareTicks > 0 ? 1e6 * bareCpu / static_cast<double>(bareTicks) : 0.0);
    // No fixed goal: the timer is by design; what matters is how far the window is above it.
    bench::PrintRatio({"idle window vs bare timer (CPU)", "window", "bare timer", false, 2.0},
                      windowCpu, bareCpu);
    return 0;
}
