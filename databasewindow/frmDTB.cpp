#include "databasewindow/frmDTB.h"

#include "core/Database.h"
#include "core/FileError.h"
#include "core/FileOps.h"
#include "core/ReadableFile.h"
#include "databasewindow/EntryActivation.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntryListView.h"
#include "databasewindow/EntryMenu.h"
#include "databasewindow/EntryRemover.h"
#include "databasewindow/EntryReorder.h"
#include "databasewindow/FileDropTarget.h"
#include "databasewindow/FilePresence.h"
#include "databasewindow/FirstKeySelection.h"
#include "databasewindow/ListOrigin.h"
#include "databasewindow/ListUndo.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/MainWindowLink.h"
#include "databasewindow/MissingFileDelegate.h"
#include "databasewindow/PresenceRefresh.h"
#include "databasewindow/RowRanges.h"
#include "databasewindow/TypeToFind.h"
#include "databasewindow/UnsavedRecovery.h"
#include "platform/EntryText.h"
#include "platform/FailureMessage.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/PathsMime.h"
#include "platform/ProgramContext.h"
#include "platform/ReturnActivation.h"
#include "platform/ScaledLayout.h"
#include "platform/Shell.h"
#include "platform/WindowServices.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListView>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <variant>

namespace tessaryn {

namespace {

const QString kAddFileTitle = QStringLiteral("Datei hinzufügen ...");
const QString kAddFileFilter = QStringLiteral("Alle Dateien (*.*)|*.*");
const QString kSaveAsTitle = QStringLiteral("Save Database as ...");
const QString kSaveAsFilter = QStringLiteral("All Databases(*.dtb)|*.dtb");
const QString kOpenTitle = QStringLiteral("Open Database ...");

// Opening more entries than this at once asks first: each starts a program.
constexpr std::size_t kOpenWithoutAsking = 10;

// An entry that is no absolute path (the placeholder, a bare name typed into the dialog) is
// taken from the root folder, where the desktop's opener would otherwise guess.
std::string ResolveEntry(std::string_view entry) {
    return entry.starts_with('/') ? std::string(entry) : "/" + std::string(entry);
}

// The system refuses a path this long without looking at it. Saying so here spares copying an
// entry of any size (a binary file opened as a database holds lines of hundreds of megabytes)
// only to hear the same; the failure keeps the entry's end, which is all a message shows.
std::optional<FileError> TooLongForAPath(std::string_view entry) {
    const std::size_t length = entry.size() + (entry.starts_with('/') ? 0 : 1);
    if (length < PATH_MAX) {
        return std::nullopt;
    }
    const std::size_t kept = std::min<std::size_t>(entry.size(), PATH_MAX);
    return FileError{std::string(entry.substr(entry.size() - kept)),
                     std::make_error_code(std::errc::filename_too_long),
                     {}};
}

// Whether the file at the path opens for reading at all. A load that failed without one entry
// may have failed there, before the file was read, or at its first read.
bool OpensForReading(const std::string& path) {
    return static_cast<bool>(OpenRegularFileForReading(path));
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

frmDTB::frmDTB(MainWindowLink& main, const Platform& platform, const AppFolders& folders,
               std::string handOffText)
    : QMainWindow(nullptr), main_(main), platform_(platform), CD2_(platform.makeFileDialog(this)),
      entries_(new EntryListModel(this)), origin_(new ListOrigin(*entries_, this)),
      afterPlaceholder_(*entries_), work_(std::make_unique<ListWork>(*entries_, *this)),
      folders_(folders), handOffText_(std::move(handOffText)) {
    setWindowTitle(QStringLiteral("Database"));
    layout_ = new ScaledLayout(*this, QSize(445, 280));
    undo_ = new ListUndo(*entries_, *this);
    work_->SetUndoWait([this] { undo_->FinishReadBack(); });
    if (const std::string state = platform_.context.UserStateFolder(); !state.empty()) {
        recovery_ = std::make_unique<UnsavedRecovery>(state, platform_.messageBox);
        // What an undo keeps of large edits waits there, in files that have no name.
        undo_->SetSpillFolder(state + "/undo");
    }
    // However the program ends: a window closed, or the application told to quit.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &frmDTB::KeepUnsavedEdits);
    createMenu();
    createList();
    createButtons();
    createListAdditions();
    layout_->Apply();
    CD2_->SetTitle(kAddFileTitle);
    CD2_->SetFilter(kAddFileFilter);
    entries_->Append("DATABASE");
    origin_->PlaceholderAdded();
    createTimer();
    Form_Load();
}

frmDTB::~frmDTB() {
    // The list and what hangs on it first: a search still running reads the entries, which
    // would otherwise go before it, being the window's first child.
    delete client_;
    // An undo still reading its entries back lets go of the list before the list goes.
    undo_->Reset();
}

void frmDTB::createMenu() {
    QMenu* mnu = menuBar()->addMenu(QStringLiteral("&File"));
    mnu->setObjectName(QStringLiteral("mnu"));
    mnuSave = mnu->addAction(QStringLiteral("&Save"), this, &frmDTB::mnuSave_Click);
    mnuSave->setObjectName(QStringLiteral("mnuSave"));
    // Ctrl+S is Save on every desktop; without it a user who pressed it believed the list saved.
    mnuSave->setShortcut(QKeySequence::Save);
    saveas = mnu->addAction(QStringLiteral("Save &Database as ..."), this, &frmDTB::saveas_Click);
    saveas->setObjectName(QStringLiteral("saveas"));
    mnuTrenn1 = mnu->addSeparator();
    mnuTrenn1->setObjectName(QStringLiteral("mnuTrenn1"));
    open = mnu->addAction(QStringLiteral("Open Database"), this, &frmDTB::open_Click);
    open->setObjectName(QStringLiteral("open"));
}

// The window, the list and the buttons all take the menu background colour.
void frmDTB::createList() {
    client_ = new QWidget(this);
    setCentralWidget(client_);
    setPalette(WithMenuColours(palette()));
    client_->setAutoFillBackground(true);

    // Rows of one height, placed by arithmetic: ten million cost no layout time or memory.
    List1 = new EntryListView(client_);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setAccessibleName(QStringLiteral("Entries"));
    layout_->Place(*List1, QRect(0, 0, 297, 277));
    List1->setModel(entries_);
    // Shift, Ctrl and Ctrl+A select many; the commands of one entry follow the current one.
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setFocus();
}

void frmDTB::createButtons() {
    auto makeButton = [this](const char* name, const QString& caption, int top,
                             void (frmDTB::*handler)()) {
        auto* button = new QPushButton(caption, client_);
        button->setObjectName(QLatin1String(name));
        layout_->Place(*button, QRect(312, top, 129, 25));
        button->setAutoDefault(false);
        new ReturnActivation(*button);
        if (handler != nullptr) {
            connect(button, &QPushButton::clicked, this, handler);
        }
        return button;
    };
    Command1 = makeButton("Command1", QStringLiteral("Open File"), 8, &frmDTB::Command1_Click);
    Command2 = makeButton("Command2", QStringLiteral("FileSize Info"), 40, &frmDTB::Command2_Click);
    Command5 = makeButton("Command5", QStringLiteral("Add file ..."), 72, &frmDTB::Command5_Click);
    Command6 =
        makeButton("Command6", QStringLiteral("Clear Database"), 104, &frmDTB::Command6_Click);
    Command4 = makeButton("Command4", QStringLiteral("<< Back"), 216, &frmDTB::Command4_Click);
    Command3 = makeButton("Command3", QStringLiteral("Exit"), 248, nullptr);
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
    Command1->setEnabled(false);
    // Not the order on the screen: Exit and Back come before Add file and Clear Database.
    setTabOrder(List1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    setTabOrder(Command4, Command5);
    setTabOrder(Command5, Command6);
}

// Beyond the nine commands, what people expect of a file list on any desktop: Delete and a
// context menu remove the selected entries, a double-click or Return opens them as Open File
// does, Ctrl+C copies their paths, a drag or Alt+Up and Alt+Down reorder them, typing finds an
// entry, the first key selects from the top, entries whose file is gone are dimmed, and files
// dropped on the window go where they are dropped. None of them writes a file.
void frmDTB::createListAdditions() {
    // A removal or a drop while a load or a save runs would change a list that is half read,
    // or that a worker is writing out; they wait for no one and are refused instead.
    const auto listIsFree = [this] { return entries_->Use().Free(); };
    // Undo and redo change the list as much as an edit does, and wait for no one either.
    undo_->SetAllowed(listIsFree);
    // Undoing the removal of the placeholder puts it back as the placeholder, which a save back
    // leaves out again, not as an entry that reads the same.
    undo_->SetSideState([this] { return origin_->PlaceholderMark(); },
                        [this](bool mark) { origin_->RestorePlaceholderMark(mark); });
    connect(undo_, &ListUndo::RowsRestored, this, &frmDTB::SelectRows);
    connect(undo_, &ListUndo::ReadBackFailed, this, [this] {
        platform_.messageBox.Show(
            QStringLiteral("The entries to put back could not be read back from the undo file. "
                           "The list stays as it is, and nothing is left to undo."),
            MessageBox::Buttons::Ok, MessageBox::Icon::Warning);
    });
    auto* remover = new EntryRemover(*List1);
    remover->SetAllowed(listIsFree);
    // Each removal is a step to undo: a run of a held Delete on single entries is one step, and
    // so is a selection of any size, removed as ranges.
    remover->SetRemoval([this](const std::vector<RowRange>& rows, unsigned run) {
        if (rows.size() == 1 && rows.front().count == 1) {
            undo_->Remove(rows.front().first, run);
        } else {
            undo_->RemoveRows(rows);
        }
    });
    const auto openSelected = [this] {
        // Only when Open File would be enabled: a selection with text.
        if (!CurrentEntry().empty()) {
            Command1_Click();
        }
    };
    new EntryActivation(*List1, openSelected);
    createContextMenu(*remover);
    new FirstKeySelection(*List1);
    new TypeToFind(*static_cast<EntryListView*>(List1), *entries_, openSelected);
    auto* presence = new FilePresence(&FilePresence::StatProbe, this);
    List1->setItemDelegate(new MissingFileDelegate(*entries_, *presence, List1));
    connect(presence, &FilePresence::Changed, List1->viewport(), qOverload<>(&QWidget::update));
    entries_->SetMissingCheck(
        [presence](std::string_view entry) { return presence->KnownMissing(entry); });
    // A file deleted while the window sits idle is dimmed within this time.
    new PresenceRefresh(*List1, *entries_, *presence, std::chrono::seconds(5));
    // Dropped on the list the files go where they are dropped; elsewhere on the window, at the
    // end. The reordering comes last so that it sees a drag of rows before the drop target.
    auto* drops = new FileDropTarget(
        *this, [this](ChunkedEntries paths) { AddDropped(entries_->Count(), std::move(paths)); });
    drops->SetAllowed(listIsFree);
    auto* listDrops =
        new FileDropTarget(*List1->viewport(), [this](ChunkedEntries paths, QPoint at) {
            AddDropped(EntryReorder::RowBefore(*List1, at), std::move(paths));
        });
    listDrops->SetAllowed(listIsFree);
    auto* reorder = new EntryReorder(
        *List1, [this](std::vector<RowMove> moves) { undo_->Move(std::move(moves)); });
    reorder->SetAllowed(listIsFree);
}

// Open, Copy Path, Open Containing Folder, Remove from List, Undo and Redo.
void frmDTB::createContextMenu(EntryRemover& remover) {
    auto* openEntries = new QAction(QStringLiteral("Open"), List1);
    openEntries->setObjectName(QStringLiteral("openEntries"));
    connect(openEntries, &QAction::triggered, this, &frmDTB::Command1_Click);
    auto* copyPath = new QAction(QStringLiteral("Copy Path"), List1);
    copyPath->setObjectName(QStringLiteral("copyPath"));
    copyPath->setShortcut(QKeySequence::Copy);
    copyPath->setShortcutContext(Qt::WidgetShortcut);
    List1->addAction(copyPath);
    connect(copyPath, &QAction::triggered, this, &frmDTB::CopySelectedPaths);
    auto* showFolder = new QAction(QStringLiteral("Open Containing Folder"), List1);
    showFolder->setObjectName(QStringLiteral("openContainingFolder"));
    connect(showFolder, &QAction::triggered, this, &frmDTB::ShowCurrentInFolder);
    QAction* remove = remover.RemoveAction();
    auto* menu = new EntryMenu(*List1, {openEntries, copyPath, showFolder, nullptr, remove, nullptr,
                                        undo_->UndoAction(), undo_->RedoAction()});
    menu->SetAboutToShow([this, &remover, openEntries, copyPath, showFolder, remove] {
        const bool selected = List1->selectionModel()->hasSelection();
        openEntries->setEnabled(selected);
        copyPath->setEnabled(selected);
        showFolder->setEnabled(!CurrentEntry().empty());
        remove->setEnabled(selected && remover.Allowed());
        // A removal from the menu is a step of its own, never part of a run of Deletes.
        remover.NewRun();
    });
    menu->SetClosed([&remover, copyPath, remove] {
        remover.NewRun();
        // The shortcuts must keep working after a menu that showed their actions disabled.
        remove->setEnabled(true);
        copyPath->setEnabled(true);
    });
}

void frmDTB::createTimer() {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A coarse timer may fire up to 5 % late, and under load the button lagged the selection by
    // more than the 10 ms the window promises.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &frmDTB::Timer1_Timer);
    Timer1->start();
}

void frmDTB::Form_Load() {
    setWindowIcon(main_.Icon());
    const std::string commandLine = platform_.context.CommandLineText();
    if (!commandLine.empty()) {
        SetCaption(QStringLiteral("Vexmoor -> ") + DisplayText(commandLine));
    }
    // The hand-off text is the one this run wrote, handed over in memory rather than read back
    // from Cmd.dat: every instance started from this folder writes that one file, and a second
    // start replaces it between this run's write and this read often enough that the window
    // would list the other instance's database, and a save would put its list over this one.
    const std::string path = handOffText_.empty() ? CurrentDatabasePath() : handOffText_;
    // A database that cannot be opened at all is passed over in silence, as the load step always
    // did; one whose reading breaks off is told, or the shorter list would be saved over it.
    LoadFrom(path, true);
}

void frmDTB::LoadFrom(const std::string& path, bool quietWhenUnopened) {
    origin_->ReadFrom(path);
    if (recovery_) {
        recovery_->SetBase(path);
    }
    const unsigned generation = ++loads_;
    const std::size_t before = entries_->Count();
    work_->Load(
        path,
        [this, path, before, quietWhenUnopened](const FileError& error) {
            const bool nothingRead = entries_->Count() == before;
            if (quietWhenUnopened && nothingRead && !OpensForReading(path)) {
                return;
            }
            // Only a file that is there can lose what the list lacks of it.
            if (IsRegularFile(path)) {
                origin_->SetIncomplete(true);
            }
            if (quietWhenUnopened && !isVisible()) {
                // The load step may end before the window is shown: the message then comes over it.
                QMetaObject::invokeMethod(
                    this,
                    [this, error] {
                        ReportFailure(QStringLiteral("Could not read the database"), error);
                    },
                    Qt::QueuedConnection);
                return;
            }
            ReportFailure(QStringLiteral("Could not read the database"), error);
        },
        [this, generation](bool) { LoadEnded(generation); });
}

void frmDTB::LoadEnded(unsigned generation) {
    undo_->Reset();
    // Asked once the window shows the database: a short load ends before the window is shown.
    QTimer::singleShot(0, this, [this, generation] { OfferRecovery(generation); });
}

// Yes shows the recovered list as an edit of the one loaded: not saved, and undoable.
void frmDTB::OfferRecovery(unsigned generation) {
    if (!recovery_ || generation != loads_ || work_->Loading() || work_->Saving()) {
        return; // another database has been opened since
    }
    if (std::optional<ChunkedEntries> recovered = recovery_->Offer()) {
        undo_->Replace(std::move(*recovered));
    }
}

void frmDTB::StartNewDatabase() {
    undo_->Reset();
    if (recovery_) {
        recovery_->SetBase(CurrentDatabasePath());
        recovery_->Discard(); // its file has just been emptied
    }
}

// A list half loaded is no one's edits: the edits before a load were kept when it began.
void frmDTB::KeepUnsavedEdits() {
    if (!recovery_ || recovery_->BasePath().empty() || work_->Loading()) {
        return;
    }
    work_->WaitForLoadAndSave();
    if (undo_->IsClean()) {
        recovery_->Discard();
    } else {
        recovery_->Keep(entries_->ReplaceEntries(ChunkedEntries()));
    }
    recovery_->SetBase({});
    undo_->Reset();
}

// An undo that put entries back, and an addition, show them selected, the first in view, so
// that Delete would remove them again.
void frmDTB::SelectRows(const std::vector<RowRange>& rows) {
    QItemSelection selection;
    for (const RowRange& range : rows) {
        selection.select(entries_->index(static_cast<int>(range.first), 0),
                         entries_->index(static_cast<int>(range.first + range.count - 1), 0));
    }
    if (rows.empty() || selection.isEmpty()) {
        return;
    }
    const QModelIndex first = entries_->index(static_cast<int>(rows.front().first), 0);
    List1->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    List1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    List1->scrollTo(first);
}

void frmDTB::AddEntries(std::size_t row, const std::vector<std::string>& paths) {
    const std::size_t before = entries_->Count();
    const std::size_t at = std::min(row, before);
    if (at == before) {
        undo_->Append(paths);
    } else {
        undo_->Insert(at, paths);
    }
    if (entries_->Count() == before + paths.size() && !paths.empty()) {
        SelectRows({RowRange{at, paths.size()}});
    }
}

// Dropped files join the list as they came, one step to undo, without a copy of each path.
void frmDTB::AddDropped(std::size_t row, ChunkedEntries paths) {
    const std::size_t before = entries_->Count();
    const std::size_t count = paths.Count();
    const std::size_t at = std::min(row, before);
    undo_->Insert(at, std::move(paths));
    if (count > 0 && entries_->Count() == before + count) {
        SelectRows({RowRange{at, count}});
    }
}

void frmDTB::ShowWindow() {
    ShowCentredTheFirstTime(*this);
    List1->setFocus();
}

void frmDTB::HideWindow() {
    hide();
}

// Another database takes the list's place: edits not saved are kept as at a close.
void frmDTB::ClearList() {
    work_->WaitForLoadAndSave();
    KeepUnsavedEdits();
    entries_->Clear();
    origin_->Clear();
    undo_->Reset();
}

// Qt reads "[*]" in a title as the place of the window-modified mark and drops it; doubled, it
// shows as written, so a path holding it is captioned as it is.
void frmDTB::SetCaption(const QString& caption) {
    setWindowTitle(QString(caption).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void frmDTB::SetDatabaseCaption() {
    const std::string path = CurrentDatabasePath();
    const std::string_view fileTitle = std::string_view(path).substr(path.rfind('/') + 1);
    SetCaption(main_.Caption() + QStringLiteral(" -> ") + DisplayText(fileTitle));
}

std::string frmDTB::CurrentDatabasePath() const {
    return PathBytes(main_.CD().FileName());
}

void frmDTB::LoadCurrentDatabase() {
    LoadFrom(CurrentDatabasePath(), false);
}

void frmDTB::FinishSaving() {
    if (work_->Saving()) {
        work_->WaitForLoadAndSave(); // no load runs beside a save
    }
}

// The current entry while it is selected, else the first one selected. The selection is asked
// by its ranges, never row by row: Ctrl+A over ten million rows is one range.
std::string_view frmDTB::CurrentEntry() const {
    const QItemSelectionModel& selection = *List1->selectionModel();
    const QModelIndex current = selection.currentIndex();
    if (current.isValid() && selection.isSelected(current)) {
        return entries_->EntryAt(static_cast<std::size_t>(current.row()));
    }
    if (!selection.hasSelection()) {
        return {};
    }
    const std::vector<RowRange> rows = SelectedRanges(selection);
    return rows.empty() ? std::string_view() : entries_->EntryAt(rows.front().first);
}

std::string frmDTB::CurrentText() const {
    return std::string(CurrentEntry());
}

// Looks at the selected entry where it is stored: a copy of a 200 MB entry on every tick kept a
// whole core busy.
void frmDTB::Timer1_Timer() {
    Command1->setEnabled(!CurrentEntry().empty());
}

void frmDTB::ReportFailure(const QString& action, const FileError& error) {
    ShowFileFailure(platform_.messageBox, action, error);
}

// Open File: every selected entry, each as the one entry Open File opens.
void frmDTB::Command1_Click() {
    work_->WaitForLoad();
    const std::vector<RowRange> rows = SelectedRanges(*List1->selectionModel());
    const std::size_t count = RowsIn(rows);
    if (count == 0) {
        return;
    }
    if (count > kOpenWithoutAsking &&
        platform_.messageBox.Show(QStringLiteral("Open %1 files?").arg(count),
                                  MessageBox::Buttons::YesNoDefaultNo, MessageBox::Icon::None,
                                  MessageBox::ProgramTitle()) != MessageBox::Answer::Yes) {
        return;
    }
    // Worked out first: a message about one entry runs an event loop, and the list may be told
    // to change meanwhile. An entry too long for a path is told by its end, never copied.
    std::vector<std::variant<std::string, FileError>> openings;
    openings.reserve(count);
    for (const RowRange& range : rows) {
        for (std::size_t row = range.first; row < range.first + range.count; ++row) {
            const std::string_view entry = entries_->EntryAt(row);
            if (entry.empty()) {
                continue;
            }
            if (auto tooLong = TooLongForAPath(entry)) {
                openings.emplace_back(std::move(*tooLong));
            } else {
                openings.emplace_back(ResolveEntry(entry));
            }
        }
    }
    for (const auto& opening : openings) {
        if (const auto* failure = std::get_if<FileError>(&opening)) {
            ReportFailure(QStringLiteral("Could not open"), *failure);
        } else {
            OpenPath(std::get<std::string>(opening));
        }
    }
}

void frmDTB::OpenPath(const std::string& path) {
    // Each launcher words a missing file its own way: look first, so that it always gets the
    // same message.
    if (auto found = CheckExists(path); !found) {
        ReportFailure(QStringLiteral("Could not open"), found.Error());
        return;
    }
    // The desktop answers later; a failure then gets the same message, with its reason.
    platform_.shell.OpenWithAssociatedProgram(
        path, [window = QPointer<frmDTB>(this)](Result<void> opened) {
            if (window && !opened) {
                window->ReportFailure(QStringLiteral("Could not open"), opened.Error());
            }
        });
}

void frmDTB::CopySelectedPaths() {
    const std::vector<RowRange> rows = SelectedRanges(*List1->selectionModel());
    if (rows.empty()) {
        return;
    }
    std::vector<std::string_view> entries;
    entries.reserve(RowsIn(rows));
    for (const RowRange& range : rows) {
        for (std::size_t row = range.first; row < range.first + range.count; ++row) {
            entries.push_back(entries_->EntryAt(row));
        }
    }
    QGuiApplication::clipboard()->setMimeData(MimeForPaths(entries));
}

// The file manager shows the current entry's file, selected, in its folder.
void frmDTB::ShowCurrentInFolder() {
    const std::string_view entry = CurrentEntry();
    if (entry.empty()) {
        return;
    }
    if (auto tooLong = TooLongForAPath(entry)) {
        ReportFailure(QStringLiteral("Could not show the folder of"), *tooLong);
        return;
    }
    const std::string path = ResolveEntry(entry);
    if (auto found = CheckExists(path); !found) {
        ReportFailure(QStringLiteral("Could not show the folder of"), found.Error());
        return;
    }
    platform_.shell.ShowInFolder(path, [window = QPointer<frmDTB>(this)](Result<void> shown) {
        if (window && !shown) {
            window->ReportFailure(QStringLiteral("Could not show the folder of"), shown.Error());
        }
    });
}

// FileSize Info
void frmDTB::Command2_Click() {
    work_->WaitForLoad();
    const std::string_view entry = CurrentEntry();
    if (entry.empty()) {
        platform_.messageBox.Show(
            QStringLiteral("Could not read the size of the selected file: no entry is selected."),
            MessageBox::Buttons::Ok, MessageBox::Icon::Warning);
        return;
    }
    if (auto tooLong = TooLongForAPath(entry)) {
        ReportFailure(QStringLiteral("Could not read the size of"), *tooLong);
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
    work_->WaitForLoad();
    const auto answer = platform_.messageBox.Show(
        QStringLiteral("Do you want to save any changes in the Database?"),
        MessageBox::Buttons::YesNo, MessageBox::Icon::None, QStringLiteral("Save changes?"));
    if (answer == MessageBox::Answer::Yes) {
        SaveToCurrentPath();
    }
    main_.ShowMain();
    HideWindow();
}

// Add file ...
void frmDTB::Command5_Click() {
    work_->WaitForLoadAndSave();
    CD2_->SetTitle(kAddFileTitle);
    CD2_->SetFilter(kAddFileFilter);
    // Several files may be chosen at once; they come in the order the dialog gives them.
    if (CD2_->ShowOpenFiles()) {
        std::vector<std::string> paths;
        for (const QString& name : CD2_->FileNames()) {
            paths.push_back(PathBytes(name));
        }
        AddEntries(entries_->Count(), paths);
    }
}

// Clear Database
void frmDTB::Command6_Click() {
    work_->WaitForLoadAndSave();
    const auto answer = platform_.messageBox.Show(
        QStringLiteral("Are sou sure? The content of the Database is going to be killed!"),
        MessageBox::Buttons::YesNo, MessageBox::Icon::None, QStringLiteral("Clear Database"));
    if (answer != MessageBox::Answer::Yes) {
        return;
    }
    // Undo brings the entries back into the list; the file stays as this command leaves it.
    undo_->Clear();
    const std::string path = CurrentDatabasePath();
    if (path.empty()) {
        return; // after a command-line start there is no current database to empty
    }
    if (auto cleared = WriteEmptyDatabase(path); !cleared) {
        ReportFailure(QStringLiteral("Could not clear the database"), cleared.Error());
        return;
    }
    undo_->MarkClean(); // the empty list is what the file now holds
    if (recovery_ && path == recovery_->BasePath()) {
        recovery_->Rebase();
        recovery_->Discard();
    }
}

void frmDTB::mnuSave_Click() {
    work_->WaitForLoadAndSave();
    SaveToCurrentPath();
}

void frmDTB::saveas_Click() {
    work_->WaitForLoadAndSave();
    SaveAsChosenFile(SaveKind::SaveAs);
}

// Without a current database (after a command-line start) a save would go nowhere and the
// user's changes would be lost without a word, so it asks for a name as Save as does.
void frmDTB::SaveToCurrentPath() {
    const std::string path = CurrentDatabasePath();
    if (path.empty()) {
        // Opened from a file manager: the dialog starts at that file, so Return writes back to
        // it, while the current database path stays empty.
        SaveAsChosenFile(SaveKind::Save, handOffText_);
        return;
    }
    SaveTo(path, SaveKind::Save);
}

void frmDTB::SaveAsChosenFile(SaveKind kind, const std::string& suggested) {
    CD2_->Prepare(kSaveAsTitle, kSaveAsFilter, QtPath(folders_.MainDataPath));
    if (!suggested.empty()) {
        const QFileInfo file(QtPath(suggested));
        CD2_->SetInitialFolder(file.absolutePath());
        CD2_->SuggestFileName(file.fileName());
    }
    const bool chosen = CD2_->ShowSave();
    // Add file goes on starting where Save Database as leaves the dialog.
    CD2_->SetInitialFolder(QtPath(folders_.MainDataPath));
    if (!chosen) {
        return;
    }
    SaveTo(PathBytes(CD2_->FileName()), kind);
}

// The window keeps painting while the file is written; a failure is told when the save ends.
void frmDTB::SaveTo(const std::string& path, SaveKind kind) {
    const bool backToOrigin = origin_->IsOrigin(path);
    // The placeholder stands above the entries of the file opened from the command line; written
    // back into that file it would come back as an entry, one more with every open and save.
    // Saved anywhere else, by Save Database as or a new name in Save's dialog, the list goes
    // whole, placeholder included.
    const bool leaveOutPlaceholder =
        kind == SaveKind::Save && backToOrigin && origin_->HoldsPlaceholder();
    const EntryList& list =
        leaveOutPlaceholder ? static_cast<const EntryList&>(afterPlaceholder_) : *entries_;
    const bool overIncomplete = backToOrigin && origin_->Incomplete();
    if (overIncomplete) {
        if (!ConfirmIncompleteSave(list.Count())) {
            return;
        }
        origin_->SetIncomplete(false); // the file is to hold the list from now on
    }
    work_->Save(
        path, list,
        [this, overIncomplete](const FileError& error) {
            if (overIncomplete) {
                origin_->SetIncomplete(true); // the file still holds what the list lacks
            }
            ReportFailure(QStringLiteral("Could not save the database"), error);
        },
        [this, path](bool saved) {
            if (!saved) {
                return;
            }
            undo_->MarkClean();
            if (recovery_) {
                if (path == recovery_->BasePath()) {
                    recovery_->Rebase();
                }
                recovery_->Discard(); // the edits are in a file now
            }
        });
}

bool frmDTB::ConfirmIncompleteSave(std::size_t entries) {
    const QString count =
        entries == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(entries);
    const QString text =
        QStringLiteral("The list is incomplete: \"%1\" could not be read to its end, and the "
                       "list holds only %2. Saving writes them over the whole file.\n\n"
                       "Save anyway?")
            .arg(DisplayPathEnd(origin_->Path(), 240), count);
    return platform_.messageBox.Show(text, MessageBox::Buttons::YesNoDefaultNo,
                                     MessageBox::Icon::Warning) == MessageBox::Answer::Yes;
}

// Open Database
void frmDTB::open_Click() {
    work_->WaitForLoadAndSave();
    FileDialog& CD = main_.CD();
    CD.Prepare(kOpenTitle, DatabaseFilter(), QtPath(folders_.MainDataPath));
    // Ask first: a cancel must leave the list as it was. The dialog is the main window's, which
    // is hidden: it is shown over this one.
    if (!CD.ShowOpen(this)) {
        return;
    }
    ClearList();
    LoadCurrentDatabase();
    SetDatabaseCaption();
}

void frmDTB::closeEvent(QCloseEvent* event) {
    // Closing either window ends the whole program, without a question and without a save;
    // only a save already running is finished, so that its failure can still be told.
    event->accept();
    FinishSaving();
    main_.HideMain();
    KeepUnsavedEdits();
    EndProgram();
}

} // namespace tessaryn
