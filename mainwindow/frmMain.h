#pragma once

#include "platform/Platform.h"
#include "startup/StartupSequence.h"

#include <QMainWindow>

#include <memory>

class QPushButton;

namespace tessaryn {

class FileDialog;
class frmDTB;

// The main window: New, Open and Delete Database, and Exit. Its file dialog CD holds the
// current database path that the database window reads and changes too.
class frmMain final : public QMainWindow {
    Q_OBJECT

public:
    explicit frmMain(const Platform& platform, QWidget* parent = nullptr);
    ~frmMain() override;

    // The load step: start-up, then either this window or, for a command line, the database
    // window. Call once, right after construction.
    void Load();

    // For the database window.
    [[nodiscard]] FileDialog& CD() { return *CD_; }
    [[nodiscard]] QString CurrentDatabasePath() const;
    [[nodiscard]] QString Caption() const { return windowTitle(); }
    [[nodiscard]] QIcon Icon() const { return windowIcon(); }
    void ShowMain();

    // The database window, created on first use; null until then.
    [[nodiscard]] frmDTB* DatabaseWindow() const { return databaseWindow_.get(); }
    [[nodiscard]] const StartupState& Startup() const { return startup_; }

    QPushButton* Command1 = nullptr; // New Database
    QPushButton* Command2 = nullptr; // Open Database
    QPushButton* Command3 = nullptr; // Delete Database
    QPushButton* Command4 = nullptr; // Exit
    QAction* mnuEnd = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    void OpenFromCommandLine();
    frmDTB& EnsureDatabaseWindow();
    void ShowDatabaseWindowFor(const QString& fileTitle);
    void ShowFirstRunNoticeOnce();
    void ShowCentered();

    Platform platform_;
    std::unique_ptr<FileDialog> CD_;
    std::unique_ptr<frmDTB> databaseWindow_;
    StartupState startup_;
    bool shownBefore_ = false;
};

} // namespace tessaryn
