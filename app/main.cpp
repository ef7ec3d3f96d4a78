#include "mainwindow/frmMain.h"
#include "platform/Platform.h"
#include "platform/QtFileDialog.h"
#include "platform/QtMessageBox.h"
#include "platform/QtProgramContext.h"
#include "platform/QtShell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    using namespace tessaryn;

    // Taken before Qt sees the arguments: QApplication removes the ones it reads as its own.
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
    window.Load();
    return QApplication::exec();
}
