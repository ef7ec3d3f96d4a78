#include "databasewindow/frmDTB.h"

#include "core/AppFolders.h"
#include "core/Database.h"
#include "core/FileOps.h"
#include "core/StateFiles.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntryListView.h"
#include "mainwindow/frmMain.h"
#include "platform/FailureMessage.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ProgramContext.h"
#include "platform/Shell.h"
#include "platform/WindowServices.h"

#include <QCloseEvent>
#include <QFile>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

namespace tessaryn {

namespace {

const QString kAddFileTitle = QStringLiteral("Datei hinzufügen ...");
const QString kAddFileFilter = QStringLiteral("Alle Dateien (*.*)|*.*");
const QString kSaveAsTitle = QStringLiteral("Save Database as ...");
const QString kSaveAsFilter = QStringLiteral("All Databases(*.dtb)|*.dtb");
const QString kOpenTitle = QStringLiteral("Open Database ...");
const QString kOpenFilter = QStringLiteral("All Databases (*.dtb)|*.dtb");

QString FromBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string ToBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// An entry that is no absolute path (the placeholder, a bare name typed into the dialog) is
// taken from the root folder, where the desktop's opener would otherwise guess.
std::string ResolveEntry(const std::string& entry) {
    return entry.starts_with('/') ? entry : "/" + entry;
}

} // namespace

frmDTB::frmDTB(frmMain& main, const Platform& platform)
    : QMainWindow(nullptr), main_(main), platform_(platform), CD2_(platform.makeFileDialog(this)),
      entries_(new EntryListModel(this)) {
    setWindowTitle(QStringLiteral("Database"));

    QMenu* mnu = menuBar()->addMenu(QStringLiteral("&File"));
    mnuSave = mnu->addAction(QStringLiteral("&Save"));
    saveas = mnu->addAction(QStringLiteral("Save &Database as ..."));
    mnuTrenn1 = mnu->addSeparator();
    open = mnu->addAction(QStringLiteral("Open Database"));

    auto* client = new QWidget(this);
    setCentralWidget(client);
    QPalette colours = palette();
    const QColor menuBackground = MenuBackgroundColor();
    colours.setColor(QPalette::Window, menuBackground);
    colours.setColor(QPalette::Base, menuBackground);
    colours.setColor(QPalette::Button, menuBackground);
    setPalette(colours);
    client->setAutoFillBackground(true);

    // Rows of one height, placed by arithmetic: ten million cost no layout time or memory.
    List1 = new EntryListView(client);
    List1->setGeometry(0, 0, 297, 277);
    List1->setModel(entries_);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto makeButton = [client](const QString& caption, int top) {
        auto* button = new QPushButton(caption, client);
        button->setGeometry(312, top, 129, 25);
        button->setAutoDefault(false);
        return button;
    };
    Command1 = makeButton(QStringLiteral("Open File"), 8);
    Command2 = makeButton(QStringLiteral("FileSize Info"), 40);
    Command5 = makeButton(QStringLiteral("Add file ..."), 72);
    Command6 = makeButton(QStringLiteral("Clear Database"), 104);
    Command4 = makeButton(QStringLiteral("<< Back"), 216);
    Command3 = makeButton(QStringLiteral("Exit"), 248);
    Command1->setEnabled(false);
    setTabOrder(List1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    setTabOrder(Command4, Command5);
    setTabOrder(Command5, Command6);
    List1->setFocus();

    connect(Command1, &QPushButton::clicked, this, &frmDTB::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmDTB::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
    connect(Command4, &QPushButton::clicked, this, &frmDTB::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &frmDTB::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &frmDTB::Command6_Click);
    connect(mnuSave, &QAction::triggered, this, &frmDTB::mnuSave_Click);
    connect(saveas, &QAction::triggered, this, &frmDTB::saveas_Click);
    connect(open, &QAction::triggered, this, &frmDTB::open_Click);

    CD2_->SetTitle(kAddFileTitle);
    CD2_->SetFilter(kAddFileFilter);

    MakeFixedSizeWindow(*this, QSize(445, 280));

    entries_->Append("DATABASE");

    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &frmDTB::Timer1_Timer);
    Timer1->start();

    Form_Load();
}

frmDTB::~frmDTB() = default;

void frmDTB::Form_Load() {
    PathFix = PathFixFor(platform_.context);
    const AppFolders folders = AppFolders::For(PathFix);
    MainDataPath = folders.mainDataPath;
    setWindowIcon(main_.Icon());

    const std::string commandLine = platform_.context.CommandLineText();
    if (!commandLine.empty()) {
        setWindowTitle(QStringLiteral("Vexmoor -> ") + FromBytes(commandLine));
    }
    const std::string handOff = ReadHandOffText(folders.handOffFile).ValueOr({});
    const std::string path = handOff.empty() ? ToBytes(main_.CurrentDatabasePath()) : handOff;
    // The load step stays silent: whatever could be read is listed, the rest is passed over.
    (void)LoadDatabase(path, *entries_);
}

void frmDTB::ShowWindow() {
    if (!shownBefore_) {
        CenterOnScreen(*this);
        shownBefore_ = true;
    }
    show();
    List1->setFocus();
}

void frmDTB::ClearList() {
    entries_->Clear();
}

void frmDTB::LoadCurrentDatabase() {
    const auto result = LoadDatabase(ToBytes(main_.CurrentDatabasePath()), *entries_);
    if (!result) {
        ReportFailure(QStringLiteral("Could not read the database"), result.Error());
    }
}

std::string frmDTB::CurrentText() const {
    const QModelIndexList selected = List1->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return {};
    }
    return std::string(entries_->EntryAt(static_cast<std::size_t>(selected.constFirst().row())));
}

void frmDTB::Timer1_Timer() {
    Command1->setEnabled(!CurrentText().empty());
}

void frmDTB::ReportFailure(const QString& action, const FileError& error) {
    ShowFileFailure(platform_.messageBox, action, error);
}

// Open File
void frmDTB::Command1_Click() {
    const std::string path = ResolveEntry(CurrentText());
    // The opener reports only that it started, not whether it found the file: look first.
    if (auto found = CheckExists(path); !found) {
        ReportFailure(QStringLiteral("Could not open"), found.Error());
        return;
    }
    if (!platform_.shell.OpenWithAssociatedProgram(path)) {
        ReportFailure(QStringLiteral("Could not open"),
                      FileError{path, std::make_error_code(std::errc::no_such_process),
                                "No program to open it with was found"});
    }
}

// FileSize Info
void frmDTB::Command2_Click() {
    const std::string entry = CurrentText();
    if (entry.empty()) {
        platform_.messageBox.Show(
            QStringLiteral("Could not read the size of the selected file: no entry is selected."),
            MessageBox::Buttons::Ok, MessageBox::Icon::Warning);
        return;
    }
    const auto size = FileSizeOf(ResolveEntry(entry));
    if (!size) {
        ReportFailure(QStringLiteral("Could not read the size of"), size.Error());
        return;
    }
    platform_.messageBox.Show(QStringLiteral("The selected file has size of ") +
                                  QString::number(*size) + QStringLiteral(" bytes"),
                              MessageBox::Buttons::Ok, MessageBox::Icon::None);
}

// << Back
void frmDTB::Command4_Click() {
    const auto answer = platform_.messageBox.Show(
        QStringLiteral("Do you want to save any changes in the Database?"),
        MessageBox::Buttons::YesNo, MessageBox::Icon::None, QStringLiteral("Save changes?"));
    if (answer == MessageBox::Answer::Yes) {
        SaveToCurrentPath();
    }
    main_.ShowMain();
    hide();
}

// Add file ...
void frmDTB::Command5_Click() {
    CD2_->SetTitle(kAddFileTitle);
    CD2_->SetFilter(kAddFileFilter);
    if (CD2_->ShowOpen()) {
        entries_->Append(ToBytes(CD2_->FileName()));
    }
}

// Clear Database
void frmDTB::Command6_Click() {
    const auto answer = platform_.messageBox.Show(
        QStringLiteral("Are sou sure? The content of the Database is going to be killed!"),
        MessageBox::Buttons::YesNo, MessageBox::Icon::None, QStringLiteral("Clear Database"));
    if (answer != MessageBox::Answer::Yes) {
        return;
    }
    ClearList();
    const QString path = main_.CurrentDatabasePath();
    if (path.isEmpty()) {
        return; // after a command-line start there is no current database to empty
    }
    if (auto cleared = WriteEmptyDatabase(ToBytes(path)); !cleared) {
        ReportFailure(QStringLiteral("Could not clear the database"), cleared.Error());
    }
}

void frmDTB::mnuSave_Click() {
    SaveToCurrentPath();
}

void frmDTB::saveas_Click() {
    SaveAsChosenFile();
}

// Without a current database (after a command-line start) a save would go nowhere and the
// user's changes would be lost without a word, so it asks for a name as Save as does.
void frmDTB::SaveToCurrentPath() {
    const QString path = main_.CurrentDatabasePath();
    if (path.isEmpty()) {
        SaveAsChosenFile();
        return;
    }
    if (auto saved = SaveDatabase(ToBytes(path), *entries_); !saved) {
        ReportFailure(QStringLiteral("Could not save the database"), saved.Error());
    }
}

void frmDTB::SaveAsChosenFile() {
    CD2_->SetTitle(kSaveAsTitle);
    CD2_->SetFilter(kSaveAsFilter);
    CD2_->SetInitialFolder(FromBytes(MainDataPath));
    if (!CD2_->ShowSave()) {
        return;
    }
    if (auto saved = SaveDatabase(ToBytes(CD2_->FileName()), *entries_); !saved) {
        ReportFailure(QStringLiteral("Could not save the database"), saved.Error());
    }
}

// Open Database
void frmDTB::open_Click() {
    FileDialog& CD = main_.CD();
    CD.SetInitialFolder(FromBytes(MainDataPath));
    CD.SetTitle(kOpenTitle);
    CD.SetFilter(kOpenFilter);
    // Ask first: a cancel must leave the list as it was.
    if (!CD.ShowOpen()) {
        return;
    }
    ClearList();
    LoadCurrentDatabase();
    setWindowTitle(main_.Caption() + QStringLiteral(" -> ") + CD.FileTitle());
}

void frmDTB::closeEvent(QCloseEvent* event) {
    // Closing either window ends the whole program, without a question and without a save.
    event->accept();
    main_.hide();
    EndProgram();
}

} // namespace tessaryn
