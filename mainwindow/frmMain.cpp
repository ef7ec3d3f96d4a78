#include "mainwindow/frmMain.h"

#include "core/AppFolders.h"
#include "core/Database.h"
#include "core/FileOps.h"
#include "core/StateFiles.h"
#include "databasewindow/frmDTB.h"
#include "platform/FailureMessage.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/WindowServices.h"

#include <QCloseEvent>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>

namespace tessaryn {

namespace {

const QString kDatabaseFilter = QStringLiteral("All Databases (*.dtb)|*.dtb");

const QString kFirstRunNotice =
    QStringLiteral("Achtung: \n\r\nBitte beachten sie, dass die Datenbanken am besten in dem "
                   "schon vorgegebenen Ordner gespeichert werden, da sonst Probleme auftreten "
                   "können!");

std::string ToBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

frmMain::frmMain(const Platform& platform, QWidget* parent)
    : QMainWindow(parent), platform_(platform), CD_(platform.makeFileDialog(this)) {
    setWindowTitle(QStringLiteral("Tessaryn"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/tessaryn/icon16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/tessaryn/icon32.png"), QSize(32, 32));
    setWindowIcon(icon);

    QMenu* mnu = menuBar()->addMenu(QStringLiteral("&File"));
    mnuEnd = mnu->addAction(QStringLiteral("&Exit"));
    connect(mnuEnd, &QAction::triggered, this, &QWidget::close);

    auto* client = new QWidget(this);
    // The picture is larger than the window and drawn from the top-left corner, unscaled.
    QPalette background = client->palette();
    background.setBrush(QPalette::Window,
                        QBrush(QPixmap(QStringLiteral(":/tessaryn/background.gif"))));
    client->setPalette(background);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    auto makeButton = [client](const QString& caption, int top) {
        auto* button = new QPushButton(caption, client);
        button->setGeometry(120, top, 177, 25);
        QPalette face = button->palette();
        face.setColor(QPalette::Button, Qt::white);
        button->setPalette(face);
        return button;
    };
    Command1 = makeButton(QStringLiteral("&New Database"), 32);
    Command2 = makeButton(QStringLiteral("&Open Database"), 80);
    Command3 = makeButton(QStringLiteral("&Delete Database"), 128);
    Command4 = makeButton(QStringLiteral("&Exit"), 176);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    Command1->setFocus();

    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmMain::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);

    MakeFixedSizeWindow(*this, QSize(447, 250));
}

frmMain::~frmMain() = default;

void frmMain::Load() {
    startup_ = RunStartupSequence(platform_.context);
    if (HasCommandLine(startup_)) {
        OpenFromCommandLine();
        if (databaseWindow_ && databaseWindow_->isVisible()) {
            return;
        }
    }
    ShowCentered();
}

void frmMain::OpenFromCommandLine() {
    if (!PrepareCommandLineHandOff(platform_.context, startup_)) {
        return;
    }
    EnsureDatabaseWindow().ShowWindow();
    hide();
}

QString frmMain::CurrentDatabasePath() const {
    return CD_->FileName();
}

void frmMain::ShowMain() {
    ShowCentered();
}

void frmMain::ShowCentered() {
    if (!shownBefore_) {
        CenterOnScreen(*this);
        shownBefore_ = true;
    }
    show();
}

frmDTB& frmMain::EnsureDatabaseWindow() {
    if (!databaseWindow_) {
        databaseWindow_ = std::make_unique<frmDTB>(*this, platform_);
    }
    return *databaseWindow_;
}

void frmMain::ShowDatabaseWindowFor(const QString& fileTitle) {
    frmDTB& window = EnsureDatabaseWindow();
    window.SetCaption(Caption() + QStringLiteral(" -> ") + fileTitle);
    window.ShowWindow();
    hide();
}

void frmMain::ShowFirstRunNoticeOnce() {
    const std::string markerFile = AppFolders::For(startup_.pathFix).markerFile;
    const auto marker = ReadMarkerText(markerFile);
    if (!marker || !IsFirstRunText(*marker)) {
        return;
    }
    platform_.messageBox.Show(kFirstRunNotice, MessageBox::Buttons::Ok, MessageBox::Icon::Warning);
    (void)WriteScrambledLine(markerFile, kLaterRunText);
}

void frmMain::Command1_Click() {
    EnsureDatabaseWindow().ClearList();
    ShowFirstRunNoticeOnce();

    CD_->SetInitialFolder(QFile::decodeName(QByteArray::fromStdString(startup_.mainDataPath)));
    CD_->SetTitle(QStringLiteral("Please enter the new path of your Database"));
    CD_->SetFilter(kDatabaseFilter);
    if (!CD_->ShowSave()) {
        return;
    }
    if (auto created = WriteEmptyDatabase(ToBytes(CD_->FileName())); !created) {
        ShowFileFailure(platform_.messageBox, QStringLiteral("Could not create the database"),
                        created.Error());
    }
    ShowDatabaseWindowFor(CD_->FileTitle());
}

void frmMain::Command2_Click() {
    frmDTB& window = EnsureDatabaseWindow();
    window.ClearList();

    CD_->SetInitialFolder(QFile::decodeName(QByteArray::fromStdString(startup_.mainDataPath)));
    CD_->SetTitle(QStringLiteral("Open Database ..."));
    CD_->SetFilter(kDatabaseFilter);
    if (!CD_->ShowOpen()) {
        return;
    }
    window.LoadCurrentDatabase();
    ShowDatabaseWindowFor(CD_->FileTitle());
}

void frmMain::Command3_Click() {
    CD_->SetInitialFolder(QFile::decodeName(QByteArray::fromStdString(startup_.mainDataPath)));
    CD_->SetTitle(QStringLiteral("Delete Database ..."));
    CD_->SetFilter(kDatabaseFilter);
    if (!CD_->ShowOpen() || CD_->FileName().isEmpty()) {
        return;
    }
    const auto answer =
        platform_.messageBox.Show(QStringLiteral("Delete Database?"), MessageBox::Buttons::YesNo,
                                  MessageBox::Icon::None, QStringLiteral("Are you sure?"));
    if (answer != MessageBox::Answer::Yes) {
        return;
    }
    if (auto deleted = DeleteFile(ToBytes(CD_->FileName())); !deleted) {
        ShowFileFailure(platform_.messageBox, QStringLiteral("Could not delete the database"),
                        deleted.Error());
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Closing either window ends the whole program, without a question and without a save.
    event->accept();
    if (databaseWindow_) {
        databaseWindow_->hide();
    }
    EndProgram();
}

} // namespace tessaryn
