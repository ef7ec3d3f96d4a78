// Opens a database in the database window from the command line, then takes one path by which
// the list is left, shrinks or goes, and prints the resident memory before and after it and
// what the list that remains holds: bench_memory_return <file.dtb> <small.dtb> <path>
//   none        nothing: the memory of the list at rest
//   back-no     "<< Back", answered No (the hidden window keeps its list)
//   back-yes    "<< Back", answered Yes, saving the list to a new file first
//   new         "<< Back" No, then the main window's New Database
//   open-small  "<< Back" No, then the main window's Open Database of <small.dtb>
//   clear       Clear Database, answered Yes (its undo step keeps the entries)
//   remove-most the entries after the first tenth selected and removed by "Remove from List",
//               as the window does it: one undo step that keeps them
//   clear-new   Clear Database, its step written to its file, then "<< Back" No and New
//               Database, which drops the step: prints the longest the window's thread was held
//               by the New Database click and by each round of events after it
//   clear-undo  Clear Database, then Ctrl+Z at once, while the step's entries are being written:
//               prints how long the undo held the window's thread
// Both of clear and remove-most wait until their undo step has written its entries to its
// file, and after the figures undo the step and print how long the entries took to come back.
#include "BenchDatabase.h"
#include "WindowDriver.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListUndo.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace tessaryn;

// A field of /proc/self/status, in KiB: VmRSS, RssAnon, RssFile.
long StatusKib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

void Settle(int milliseconds) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

void Click(QWidget& window, const char* button) {
    window.findChild<QPushButton*>(QLatin1String(button))->click();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: bench_memory_return <file.dtb> <small.dtb> <path>\n", stderr);
        return 1;
    }
    const std::string path = argv[3];
    bench::UseOffscreenUnlessSet();
    QApplication application(argc, argv);
    bench::TempFolder appFolder;
    bench::CommandLineStart start(appFolder.Path(), argv[1]);
    start.WaitForListPaint();
    frmMain& main = start.Main();
    frmDTB& window = *main.DatabaseWindow();
    while (window.Work().Loading()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    start.WaitForFullLayout();
    auto* list = window.findChild<QListView*>(QStringLiteral("List1"));
    list->scrollToBottom();
    // Where the program keeps large undo steps (its user's state folder), on the same disk.
    ListUndo& undo = window.Edits();
    undo.SetSpillFolder(appFolder.File("state/undo"));
    Settle(300);
    const long before = StatusKib("VmRSS");

    test::TestPlatform& services = start.Services();
    const auto back = [&](MessageBox::Answer answer) {
        services.messageBox.QueueAnswer(answer);
        if (answer == MessageBox::Answer::Yes) {
            services.dialogs.QueueChoice(QString::fromStdString(appFolder.File("Saved.dtb")));
        }
        Click(window, "Command4");
        while (window.Work().Saving()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    };
    if (path == "back-no") {
        back(MessageBox::Answer::No);
    } else if (path == "back-yes") {
        back(MessageBox::Answer::Yes);
    } else if (path == "new") {
        back(MessageBox::Answer::No);
        services.dialogs.QueueChoice(QString::fromStdString(appFolder.File("New.dtb")));
        Click(main, "Command1");
    } else if (path == "open-small") {
        back(MessageBox::Answer::No);
        services.dialogs.QueueChoice(QString::fromLocal8Bit(argv[2]));
        Click(main, "Command2");
        window.Work().WaitForLoad();
    } else if (path == "clear") {
        services.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Click(window, "Command6");
        undo.WaitForWrites();
    } else if (path == "remove-most") {
        EntryListModel& entries = window.Entries();
        const int keep = entries.rowCount() / 10;
        if (keep < entries.rowCount()) {
            list->selectionModel()->select(
                QItemSelection(entries.index(keep, 0), entries.index(entries.rowCount() - 1, 0)),
                QItemSelectionModel::ClearAndSelect);
            list->findChild<QAction*>(QStringLiteral("removeFromList"))->trigger();
        }
        undo.WaitForWrites();
    } else if (path == "clear-new") {
        services.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Click(window, "Command6");
        undo.WaitForWrites();
        Settle(300);
        back(MessageBox::Answer::No);
        Settle(100);
        services.dialogs.QueueChoice(QString::fromStdString(appFolder.File("New.dtb")));
        QElapsedTimer step;
        step.start();
        Click(main, "Command1");
        const qint64 click = step.nsecsElapsed();
        qint64 longest = 0;
        QElapsedTimer rounds;
        rounds.start();
        while (rounds.elapsed() < 500) {
            step.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, step.nsecsElapsed());
        }
        std::printf("drop_click_us %lld drop_longest_round_us %lld ",
                    static_cast<long long>(click / 1000), static_cast<long long>(longest / 1000));
    } else if (path == "clear-undo") {
        services.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Click(window, "Command6");
        Settle(20);
        const bool writing = undo.StepsInFiles() == 0;
        QElapsedTimer step;
        step.start();
        undo.Undo();
        const qint64 held = step.nsecsElapsed();
        while (undo.ReadingBack()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        std::printf("undo_while_writing %d undo_held_us %lld ", writing ? 1 : 0,
                    static_cast<long long>(held / 1000));
    } else if (path != "none") {
        std::fprintf(stderr, "unknown path %s\n", path.c_str());
        return 1;
    }
    Settle(300);
    const long after = StatusKib("VmRSS");

    // What the remaining list holds: its bytes and one end offset per entry.
    const EntryListModel& entries = window.Entries();
    std::size_t bytes = 0;
    for (std::size_t each = 0; each < entries.Count(); ++each) {
        bytes += entries.EntryAt(each).size();
    }
    const std::size_t listKib = (bytes + entries.Count() * sizeof(std::size_t)) / 1024;
    std::printf("path %s entries %zu list_kib %zu rss_before_kib %ld rss_after_kib %ld "
                "anon_after_kib %ld file_after_kib %ld steps_in_files %zu",
                path.c_str(), entries.Count(), listKib, before, after, StatusKib("RssAnon"),
                StatusKib("RssFile"), undo.StepsInFiles());
    if (path == "clear" || path == "remove-most") {
        // Ctrl+Z: the entries come back from the file between the window's events.
        // The longest the window's thread is held meanwhile: Ctrl+Z itself, or one round of its
        // events, each of which reads one chunk back.
        QElapsedTimer timer;
        QElapsedTimer step;
        timer.start();
        step.start();
        undo.Undo();
        qint64 longest = step.nsecsElapsed();
        while (undo.ReadingBack()) {
            step.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, step.nsecsElapsed());
        }
        std::printf(" undo_ms %lld undo_longest_step_us %lld entries_after_undo %zu",
                    static_cast<long long>(timer.elapsed()), static_cast<long long>(longest / 1000),
                    entries.Count());
    }
    std::printf("\n");
    return 0;
}
