// The program's start, built as app/main.cpp builds it (the real services, frmMain and its load
// step), for ParallelStartTest: it says "ready" and waits for one byte on its standard input
// before the load step, so that many probes started together run their starts at the same
// moment; then, once its database window lists an entry below the placeholder (or after a
// while, when it lists none), it prints the list, one entry a line, and ends.
#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"
#include "platform/Platform.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtProgramContext.h"
#include "platform/QtShell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr qint64 kWaitForEntriesMs = 10000;

void PrintEntries(const tessaryn::frmMain& window) {
    tessaryn::frmDTB* database = window.DatabaseWindow();
    if (database == nullptr) {
        std::fputs("no database window\n", stdout);
        return;
    }
    const tessaryn::EntryListModel& entries = database->Entries();
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        const std::string_view entry = entries.EntryAt(i);
        std::fwrite(entry.data(), 1, entry.size(), stdout);
        std::fputc('\n', stdout);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace tessaryn;

    QtProgramContext context(QtProgramContext::JoinArguments(argc, argv));
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Tessaryn"));

    QtMessageBox messageBox;
    QtShell shell;
    const Platform platform{context, messageBox, shell, [](QWidget* parent) {
                                return std::unique_ptr<FileDialog>(new QtFileDialog(parent));
                            }};
    frmMain window(platform);

    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1) {
        return 2;
    }
    window.Load();

    // Looked at from the event loop, so a load that goes on beside the window can end first.
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        frmDTB* database = window.DatabaseWindow();
        const bool listed = database != nullptr && database->Entries().Count() > 1;
        if (listed || waited.elapsed() > kWaitForEntriesMs) {
            poll.stop();
            PrintEntries(window);
            std::fflush(stdout);
            QApplication::exit(0);
        }
    });
    poll.start(5);
    return QApplication::exec();
}
