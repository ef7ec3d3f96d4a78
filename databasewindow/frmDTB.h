#pragma once

#include "platform/Platform.h"

#include <QMainWindow>

#include <memory>
#include <string>

class QListView;
class QPushButton;
class QTimer;

namespace tessaryn {

class EntryListModel;
class FileDialog;
class frmMain;

// The database window: one database as a list of entries, and the commands that work on it.
class frmDTB final : public QMainWindow {
    Q_OBJECT

public:
    // Creating the window runs its load step.
    frmDTB(frmMain& main, const Platform& platform);
    ~frmDTB() override;

    // For the main window.
    void ClearList();
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    void ShowWindow();
    // Appends the database at the current database path, telling the user when it fails.
    void LoadCurrentDatabase();

    [[nodiscard]] EntryListModel& Entries() { return *entries_; }
    // The selected entry's bytes, or empty when no entry is selected.
    [[nodiscard]] std::string CurrentText() const;
    [[nodiscard]] FileDialog& CD2() { return *CD2_; }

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Timer1_Timer();

    void Command1_Click();
    void Command2_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void mnuSave_Click();
    void saveas_Click();
    void open_Click();

    void SaveToCurrentPath();
    void SaveAsChosenFile();
    void ReportFailure(const QString& action, const struct FileError& error);

    frmMain& main_;
    Platform platform_;
    std::unique_ptr<FileDialog> CD2_;
    EntryListModel* entries_ = nullptr;
    std::string PathFix;
    std::string MainDataPath;
    bool shownBefore_ = false;
};

} // namespace tessaryn
