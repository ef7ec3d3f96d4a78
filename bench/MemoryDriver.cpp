// Opens a database in the database window from the command line, scrolls to its last entry and
// prints the process's peak resident memory: bench_memory <file.dtb>
#include "BenchDatabase.h"
#include "WindowDriver.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv) {
    using namespace tessaryn;
    if (argc < 2) {
        std::fputs("usage: bench_memory <file.dtb>\n", stderr);
        return 1;
    }
    bench::UseOffscreenUnlessSet();
    QApplication application(argc, argv);
    bench::TempFolder appFolder;
    bench::CommandLineStart start(appFolder.Path(), argv[1]);
    start.WaitForListPaint();
    frmDTB& window = *start.Main().DatabaseWindow();
    while (window.Work().Loading()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    start.WaitForFullLayout();
    window.findChild<QListView*>(QStringLiteral("List1"))->scrollToBottom();
    // Long enough for the rows at the end to be painted; the peak is taken afterwards.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("entries %zu peak_rss_kib %ld\n", window.Entries().Count(), usage.ru_maxrss);
    return 0;
}
