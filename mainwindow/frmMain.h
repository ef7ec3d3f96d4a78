#pragma once

#include "databasewindow/MainWindowLink.h"
#include "platform/Platform.h"
#include "startup/StartupSequence.h"

#include <QMainWindow>

#include <memory>

class QPushButton;

namespace tessaryn {

class FileDialog;
class ScaledLayout;
class frmDTB;

// The main window: New, Open and Delete Database, and Exit. Its file dialog CD holds the
// current database path that the database window reads and changes too. Its controls carry the
// object names "Command1" ... "Command4", "mnu" and "mnuEnd"; they exist from the window's first
// show on.
class frmMain final : public QMainWindow, public MainWindowLink {
    Q_OBJECT

public:
    explicit frmMain(const Platform& platform, QWidget* parent = nullptr);
    ~frmMain() override;

    // The load step: start-up, then either this window or, for a command line, the database
    // window. Call once, right after construction.
    void Load();

    // What the database window asks of it.
    [[nodiscard]] FileDialog& CD() override { return *CD_; }
    [[nodiscard]] QString Caption() const override { return windowTitle(); }
    [[nodiscard]] QIcon Icon() const override { return windowIcon(); }
    void ShowMain() override;
    void HideMain() override;

    [[nodiscard]] QString CurrentDatabasePath() const;
    // The database window, created on first use; null until then.
    [[nodiscard]] frmDTB* DatabaseWindow() const { return databaseWindow_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createIcon();
    void createContent();
    void createMenu();
    void createBackground();
    void createButtons();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    [[nodiscard]] bool OpenFromCommandLine();
    frmDTB& EnsureDatabaseWindow();
    void ShowDatabaseWindow();
    void ShowFirstRunNoticeOnce();
    void PrepareCD(const QString& title);

    Platform platform_;
    std::unique_ptr<FileDialog> CD_;
    std::unique_ptr<frmDTB> databaseWindow_;
    StartupState startup_; // PathFix and MainDataPath among the rest

    ScaledLayout* layout_ = nullptr; // every place below, grown for a large font
    QWidget* client_ = nullptr;
    QPushButton* Command1 = nullptr; // New Database
    QPushButton* Command2 = nullptr; // Open Database
    QPushButton* Command3 = nullptr; // Delete Database
    QPushButton* Command4 = nullptr; // Exit
    QAction* mnuEnd = nullptr;
};

} // namespace tessaryn
