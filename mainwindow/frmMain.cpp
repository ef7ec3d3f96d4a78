#include "mainwindow/frmMain.h"

#include "core/Database.h"
#include "core/StateFiles.h"
#include "databasewindow/frmDTB.h"
#include "platform/DeferredIconEngine.h"
#include "platform/EntryText.h"
#include "platform/FailureMessage.h"
#include "platform/FileDialog.h"
#include "platform/FileTrash.h"
#include "platform/MessageBox.h"
#include "platform/ReturnActivation.h"
#include "platform/ScaledLayout.h"
#include "platform/WindowServices.h"

#include <QCloseEvent>
#include <QDir>
#include <QMenuBar>
#include <QPushButton>

namespace tessaryn {

namespace {

const QString kFirstRunNotice =
    QStringLiteral("Achtung: \n\r\nBitte beachten sie, dass die Datenbanken am besten in dem "
                   "schon vorgegebenen Ordner gespeichert werden, da sonst Probleme auftreten "
                   "können!");

} // namespace

frmMain::frmMain(const Platform& platform, QWidget* parent)
    : QMainWindow(parent), platform_(platform), CD_(platform.makeFileDialog(this)) {
    setWindowTitle(QStringLiteral("Tessaryn"));
    // The database window takes its icon from here; the rest waits until this window is shown.
    createIcon();
}

// After a start with a database on the command line this window stays hidden, often for the
// whole run: the picture (a GIF, whose image plug-in has to be loaded first), the menu and the
// buttons would only delay the database window's first paint.
void frmMain::createContent() {
    if (client_ != nullptr) {
        return;
    }
    layout_ = new ScaledLayout(*this, QSize(447, 250));
    createMenu();
    createBackground();
    createButtons();
    layout_->Apply();
}

frmMain::~frmMain() = default;

// Every size the icon theme is given, so that a task bar or switcher never scales up a small
// one.
void frmMain::createIcon() {
    QStringList files;
    const QDir images(QStringLiteral(":/tessaryn"));
    for (const QString& name : images.entryList({QStringLiteral("icon*.png")}, QDir::Files)) {
        files << images.filePath(name);
    }
    setWindowIcon(DeferredIconEngine::FromFiles(files));
}

void frmMain::createMenu() {
    QMenu* mnu = menuBar()->addMenu(QStringLiteral("&File"));
    mnu->setObjectName(QStringLiteral("mnu"));
    mnuEnd = mnu->addAction(QStringLiteral("&Exit"), this, &QWidget::close);
    mnuEnd->setObjectName(QStringLiteral("mnuEnd"));
}

// The picture is larger than the window and drawn from the top-left corner, unscaled.
void frmMain::createBackground() {
    client_ = new QWidget(this);
    QPalette background = client_->palette();
    background.setColor(QPalette::WindowText, Qt::black); // the paper is light
    client_->setPalette(background);
    client_->setAutoFillBackground(true);
    layout_->SetBackground(*client_, QPixmap(QStringLiteral(":/tessaryn/background.gif")));
    setCentralWidget(client_);
}

void frmMain::createButtons() {
    auto makeButton = [this](const char* name, const QString& caption, int top) {
        auto* button = new QPushButton(caption, client_);
        button->setObjectName(QLatin1String(name));
        layout_->Place(*button, QRect(120, top, 177, 25));
        // A white face takes black text, whatever text colour the theme gives its own faces.
        QPalette face = button->palette();
        face.setColor(QPalette::Button, Qt::white);
        face.setColor(QPalette::ButtonText, Qt::black);
        face.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::darkGray);
        button->setPalette(face);
        new ReturnActivation(*button);
        return button;
    };
    Command1 = makeButton("Command1", QStringLiteral("&New Database"), 32);
    Command2 = makeButton("Command2", QStringLiteral("&Open Database"), 80);
    Command3 = makeButton("Command3", QStringLiteral("&Delete Database"), 128);
    Command4 = makeButton("Command4", QStringLiteral("&Exit"), 176);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    Command1->setFocus();

    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmMain::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
}

void frmMain::Load() {
    startup_ = RunStartupSequence(platform_.context);
    if (HasCommandLine(startup_) && OpenFromCommandLine()) {
        return;
    }
    ShowMain();
}

// True when the database window opened; otherwise the main window comes up as after a plain
// start.
bool frmMain::OpenFromCommandLine() {
    if (!PrepareCommandLineHandOff(platform_.context, startup_)) {
        return false;
    }
    EnsureDatabaseWindow().ShowWindow();
    HideMain();
    return true;
}

QString frmMain::CurrentDatabasePath() const {
    return CD_->FileName();
}

void frmMain::ShowMain() {
    createContent();
    ShowCentredTheFirstTime(*this);
}

void frmMain::HideMain() {
    hide();
}

frmDTB& frmMain::EnsureDatabaseWindow() {
    if (!databaseWindow_) {
        databaseWindow_ =
            std::make_unique<frmDTB>(*this, platform_, startup_.folders, startup_.commandLineText);
    }
    return *databaseWindow_;
}

void frmMain::ShowDatabaseWindow() {
    frmDTB& window = EnsureDatabaseWindow();
    window.SetDatabaseCaption();
    window.ShowWindow();
    HideMain();
}

void frmMain::ShowFirstRunNoticeOnce() {
    const std::string& markerFile = startup_.folders.MarkerFile;
    const auto marker = ReadMarkerText(markerFile);
    if (!marker || !IsFirstRunText(*marker)) {
        return;
    }
    platform_.messageBox.Show(kFirstRunNotice, MessageBox::Buttons::Ok, MessageBox::Icon::Warning);
    (void)WriteScrambledLine(markerFile, kLaterRunText);
}

void frmMain::PrepareCD(const QString& title) {
    CD_->Prepare(title, DatabaseFilter(), QtPath(startup_.folders.MainDataPath));
}

// New Database
void frmMain::Command1_Click() {
    EnsureDatabaseWindow().ClearList();
    ShowFirstRunNoticeOnce();
    PrepareCD(QStringLiteral("Please enter the new path of your Database"));
    if (!CD_->ShowSave()) {
        return;
    }
    if (auto created = WriteEmptyDatabase(PathBytes(CD_->FileName())); !created) {
        ShowFileFailure(platform_.messageBox, QStringLiteral("Could not create the database"),
                        created.Error());
    }
    EnsureDatabaseWindow().StartNewDatabase();
    ShowDatabaseWindow();
}

// Open Database
void frmMain::Command2_Click() {
    frmDTB& window = EnsureDatabaseWindow();
    window.ClearList();
    PrepareCD(QStringLiteral("Open Database ..."));
    if (!CD_->ShowOpen()) {
        return;
    }
    window.LoadCurrentDatabase();
    ShowDatabaseWindow();
}

// Delete Database
void frmMain::Command3_Click() {
    PrepareCD(QStringLiteral("Delete Database ..."));
    if (!CD_->ShowOpen() || CD_->FileName().isEmpty()) {
        return;
    }
    const auto answer =
        platform_.messageBox.Show(QStringLiteral("Delete Database?"), MessageBox::Buttons::YesNo,
                                  MessageBox::Icon::None, QStringLiteral("Are you sure?"));
    if (answer != MessageBox::Answer::Yes) {
        return;
    }
    // To the trash, where a slip of the hand can be taken back.
    if (auto deleted = MoveToTrashOrDelete(PathBytes(CD_->FileName())); !deleted) {
        ShowFileFailure(platform_.messageBox, QStringLiteral("Could not delete the database"),
                        deleted.Error());
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Closing either window ends the whole program, without a question and without a save;
    // only a save already running is finished, so that its failure can still be told.
    event->accept();
    if (databaseWindow_) {
        databaseWindow_->FinishSaving();
        databaseWindow_->HideWindow();
        databaseWindow_->KeepUnsavedEdits();
    }
    EndProgram();
}

} // namespace tessaryn
