#pragma once

#include "core/AppFolders.h"
#include "core/EntriesAfterFirst.h"
#include "core/EntryChunks.h"
#include "databasewindow/RowRanges.h"
#include "platform/Platform.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QListView;
class QPushButton;
class QTimer;

namespace tessaryn {

class EntryListModel;
class EntryRemover;
class FileDialog;
class ListOrigin;
class ListUndo;
class ListWork;
class MainWindowLink;
class ScaledLayout;
class UnsavedRecovery;
struct FileError;

// The database window: one database as a list of entries, and the commands that work on it.
// Its controls carry the object names "List1", "Command1" ... "Command6", "Timer1", "mnu",
// "mnuSave", "saveas", "mnuTrenn1" and "open".
class frmDTB final : public QMainWindow {
    Q_OBJECT

public:
    // Creating the window runs its load step. The folders are start-up's; the window keeps its
    // own copy. `handOffText` is the text this run's start-up wrote into the hand-off file.
    frmDTB(MainWindowLink& main, const Platform& platform, const AppFolders& folders,
           std::string handOffText);
    ~frmDTB() override;

    // What the main window asks of it.
    void ShowWindow();
    void HideWindow();
    void ClearList();
    // The caption as given, "[*]" included.
    void SetCaption(const QString& caption);
    // The caption for the database just chosen in the main window's dialog: the main window's
    // caption, " -> " and the file's name.
    void SetDatabaseCaption();
    // Appends the database at the current database path, telling the user when it fails.
    void LoadCurrentDatabase();
    // Before the program ends: a running save is finished, and its failure told while the user
    // can still read it.
    void FinishSaving();
    // New Database has just written the empty database at the current database path.
    void StartNewDatabase();
    // The program is ending: a list that differs from what was last loaded or saved is kept in
    // the user's state folder, to be offered back when its database is next opened. Nothing is
    // asked and no database is written.
    void KeepUnsavedEdits();

    // The list: its entries, and the selected entry's bytes (empty when none is selected).
    [[nodiscard]] EntryListModel& Entries() { return *entries_; }
    [[nodiscard]] std::string CurrentText() const;
    [[nodiscard]] FileDialog& CD2() { return *CD2_; }
    // Loads and saves run beside the window; the commands wait for them as ListWork says.
    [[nodiscard]] ListWork& Work() { return *work_; }
    // The edits of the list, their undo, and whether the list is what was last loaded or saved.
    [[nodiscard]] ListUndo& Edits() { return *undo_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenu();
    void createList();
    void createButtons();
    void createTimer();
    void createListAdditions();
    void createContextMenu(EntryRemover& remover);
    void Form_Load();

    void Timer1_Timer();
    void Command1_Click();
    void OpenPath(const std::string& path);
    void CopySelectedPaths();
    void ShowCurrentInFolder();
    void Command2_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void mnuSave_Click();
    void saveas_Click();
    void open_Click();

    [[nodiscard]] std::string CurrentDatabasePath() const;
    // The selected entry where the list holds it; empty when none is selected.
    [[nodiscard]] std::string_view CurrentEntry() const;
    // How the file to save to was chosen: by Save or "<< Back" (also through the dialog they
    // show after a command-line start), or by Save Database as, which writes the whole list.
    enum class SaveKind { Save, SaveAs };
    void SaveToCurrentPath();
    // `suggested`: a file the dialog starts at, with its name filled in.
    void SaveAsChosenFile(SaveKind kind, const std::string& suggested = {});
    void SaveTo(const std::string& path, SaveKind kind);
    // Whether the user wants an incomplete list written over the file it was read from.
    [[nodiscard]] bool ConfirmIncompleteSave(std::size_t entries);
    // Reads the database at the path into the list; `quietWhenUnopened` passes over a file that
    // cannot be opened at all.
    void LoadFrom(const std::string& path, bool quietWhenUnopened);
    // A load into the list has ended: what it holds now is that database.
    void LoadEnded(unsigned generation);
    void OfferRecovery(unsigned generation);
    void SelectRows(const std::vector<RowRange>& rows);
    // Add file and a drop: the entries before the row `row`, then shown selected.
    void AddEntries(std::size_t row, const std::vector<std::string>& paths);
    void AddDropped(std::size_t row, ChunkedEntries paths);
    void ReportFailure(const QString& action, const FileError& error);

    MainWindowLink& main_;
    Platform platform_;
    std::unique_ptr<FileDialog> CD2_;
    EntryListModel* entries_ = nullptr;
    ListOrigin* origin_ = nullptr;
    ListUndo* undo_ = nullptr;
    EntriesAfterFirst afterPlaceholder_; // what a save back to the file the list came from writes
    std::unique_ptr<ListWork> work_;     // ended before the list it reads goes
    std::unique_ptr<UnsavedRecovery> recovery_; // none without a state folder
    unsigned loads_ = 0;                        // counts the loads, so an offer is for the last
    AppFolders folders_;                        // PathFix and MainDataPath, as start-up found them
    // What this run's start-up wrote into Cmd.dat: the database named on the command line.
    std::string handOffText_;

    ScaledLayout* layout_ = nullptr; // every place below, grown for a large font
    QWidget* client_ = nullptr;
    QListView* List1 = nullptr;
    QPushButton* Command1 = nullptr; // Open File
    QPushButton* Command2 = nullptr; // FileSize Info
    QPushButton* Command3 = nullptr; // Exit
    QPushButton* Command4 = nullptr; // << Back
    QPushButton* Command5 = nullptr; // Add file ...
    QPushButton* Command6 = nullptr; // Clear Database
    QAction* mnuSave = nullptr;
    QAction* saveas = nullptr;
    QAction* mnuTrenn1 = nullptr;
    QAction* open = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace tessaryn
