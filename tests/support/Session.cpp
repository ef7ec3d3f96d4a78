/*
 * Runs the program's windows in a test by queuing scripted answers and then clicking the real
 * controls, found by object name. Start builds and loads the main window; the calls that work on
 * the database window reach it through Dtb, which ends the run when that window does not exist
 * yet.
 */
#include "support/Session.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"
#include "support/TestHelpers.h"

#include <QDir>

namespace tessaryn::test {

QObject& NamedChild(const QObject& window, const char* name) {
    auto* child = window.findChild<QObject*>(QLatin1String(name));
    if (child == nullptr) {
        qFatal("the window has no control named %s", name);
    }
    return *child;
}

Session::Session(Folder start) {
    platform.context.folder = folder.Path();
    if (start == Folder::WithDatabases) {
        QDir().mkpath(folder.DatabasesPath());
    }
}

Session::~Session() = default;

void Session::Start() {
    Start(platform.Get());
}

void Session::Start(const Platform& services) {
    // The new window is built before a previous one is destroyed, so a second start briefly has
    // both.
    main = std::make_unique<frmMain>(services);
    main->Load();
}

void Session::StartWithCommandLine(const QString& database) {
    platform.context.commandLine = Bytes(database);
    Start();
}

frmDTB& Session::OpenThroughMain(const QString& database) {
    if (!main) {
        Start();
    }
    platform.dialogs.QueueChoice(database);
    Button(*main, "Command2")->click();
    return Dtb();
}

void Session::Back() {
    // Queued before the click, since a box that finds no answer waiting counts as unexpected.
    platform.messageBox.QueueAnswer(MessageBox::Answer::No);
    Button(Dtb(), "Command4")->click();
}

frmDTB& Session::Dtb() const {
    frmDTB* window = main ? main->DatabaseWindow() : nullptr;
    if (window == nullptr) {
        qFatal("the database window was never created");
    }
    return *window;
}

QString Session::Databases(const QString& name) const {
    return folder.DatabasesPath() + QLatin1Char('/') + name;
}

std::vector<std::string> Session::Listed() const {
    return EntriesOf(Dtb().Entries());
}

void Session::AddFile(const QString& path) {
    platform.dialogs.QueueChoice(path);
    Button(Dtb(), "Command5")->click();
}

void Session::Select(int row) const {
    // ClearAndSelect leaves this row alone selected; the view's current index does not move.
    List(Dtb(), "List1")
        ->selectionModel()
        ->select(Dtb().Entries().index(row, 0), QItemSelectionModel::ClearAndSelect);
}

} // namespace tessaryn::test
