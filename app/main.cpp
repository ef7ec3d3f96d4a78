#include "core/FreedMemory.h"
#include "mainwindow/frmMain.h"
#include "platform/DeferredIconStyle.h"
#include "platform/DisplayConnectionGuard.h"
#include "platform/Platform.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtProgramContext.h"
#include "platform/QtShell.h"
#include "platform/QtTranslations.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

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

// Writes an answer to stdout; when it cannot be written (a full disk, a closed pipe), says why
// on stderr, since an exit status alone leaves the user guessing.
bool Answer(const char* text, const char* what) {
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) {
        return true;
    }
    const int error = errno;
    std::fprintf(stderr, "tessaryn: could not write %s: %s\n", what, std::strerror(error));
    return false;
}

// `tessaryn --help` and `tessaryn --version` as a user types them, answered with the exit status;
// any other command line, these words among others included, is a database path as before.
std::optional<int> AnswerInformationRequest(int argc, char* argv[]) {
    if (argc != 2) {
        return std::nullopt;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        return Answer(kUsage, "the help text") ? 0 : 1;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        return Answer("tessaryn " TESSARYN_VERSION "\n", "the version") ? 0 : 1;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace tessaryn;

    if (const std::optional<int> status = AnswerInformationRequest(argc, argv)) {
        return *status;
    }
    MapLargeBlocksApart();

    // Taken before Qt sees the arguments: QApplication removes the ones it reads as its own.
    QtProgramContext context(QtProgramContext::JoinArguments(argc, argv));
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    DisplayConnectionGuard displayGuard;
    QApplication application(qtArgc, qtArgv);
    displayGuard.Connected();
    QtTranslations qtTranslations;
    (void)qtTranslations.Install(QLocale::system());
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
