// Opens a database in the database window from the command line, scrolls to its last entry and
// prints the process's peak resident memory: bench_memory <file.dtb>
// With "save" after the file, it then saves the list back into that file through the window's
// Save and prints the resident memory before the save and its peak while the save ran:
// bench_memory <file.dtb> save
#include "BenchDatabase.h"
#include "WindowDriver.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/resource.h>

namespace {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in KiB.
long StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return -1;
}

// From here on the peak (VmHWM) counts from the resident memory of this moment.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace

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
    if (argc < 3 || std::strcmp(argv[2], "save") != 0) {
        return 0;
    }

    // Save after a command-line start asks for the name, offered the file it came from.
    start.Services().dialogs.QueueChoice(QString::fromLocal8Bit(argv[1]));
    const long before = StatusKib("VmRSS:");
    if (!ResetPeak()) {
        std::fputs("cannot reset the peak resident memory\n", stderr);
        return 2;
    }
    window.findChild<QAction*>(QStringLiteral("mnuSave"))->trigger();
    if (!window.Work().Saving()) {
        std::fputs("Save did not start a save beside the window\n", stderr);
        return 2;
    }
    while (window.Work().Saving()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const long peak = StatusKib("VmHWM:");
    std::printf("entries %zu rss_before_save_kib %ld save_peak_rss_kib %ld\n",
                window.Entries().Count(), before, peak);
    return 0;
}
