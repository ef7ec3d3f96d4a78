#include "mainwindow/frmMain.h"
#include "platform/DeferredIconStyle.h"
#include "platform/Platform.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtProgramContext.h"
#include "platform/QtShell.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: tessaryn [DATABASE]\n"
    "Keeps lists of your files. Started with a database, opens it in the database window;\n"
    "started without, shows the main window.\n"
    "\n"
    "Everything after the program's name is the database's path, several words joined by\n"
    "single blanks, so a database may have any name. Only these, given alone, are options:\n"
    "  --help     print this help and end\n"
    "  --version  print the version and end\n";

// `tessaryn --help` and `tessaryn --version` as a user types them; any other command line,
// these words among others included, is a database path as before.
bool AnswersAnInformationRequest(int argc, char* argv[]) {
    if (argc != 2) {
        return false;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("tessaryn " TESSARYN_VERSION "\n", stdout);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace tessaryn;

    if (AnswersAnInformationRequest(argc, argv)) {
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // Taken before Qt sees the arguments: QApplication removes the ones it reads as its own.
    QtProgramContext context(QtProgramContext::JoinArguments(argc, argv));
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setStyle(new DeferredIconStyle);
    QApplication::setApplicationName(QStringLiteral("Tessaryn"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARYN_VERSION));
    // The desktop file's name: on Wayland the app id, which ties the windows to the menu entry
    // and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSARYN_APP_ID));

    const TerminationSignals endGently;
    QtMessageBox messageBox;
    QtShell shell;
    const Platform platform{context, messageBox, shell, [](QWidget* parent) {
                                return std::unique_ptr<FileDialog>(new QtFileDialog(parent));
                            }};
    frmMain window(platform);
    window.Load();
    return QApplication::exec();
}
