#pragma once

#include "support/TestPlatform.h"

#include <cstddef>
#include <memory>
#include <string>

class QWidget;

namespace tessaryn {
class frmMain;
}

namespace tessaryn::bench {

// Sets Qt's offscreen platform unless a display platform was asked for, before the application
// object exists.
void UseOffscreenUnlessSet();

// The program started with a database on its command line, as `tessaryn list.dtb` starts it:
// the real main window's load step opens the database window, which loads the file.
class CommandLineStart {
public:
    CommandLineStart(const std::string& appFolder, const std::string& database);
    ~CommandLineStart();
    CommandLineStart(const CommandLineStart&) = delete;
    CommandLineStart& operator=(const CommandLineStart&) = delete;

    // Runs the event loop until the database window's list has painted its rows.
    void WaitForListPaint();
    // Runs the event loop until the list has placed all its rows: its scroll bar reaches the
    // last entry.
    void WaitForFullLayout();
    // Runs the event loop until the list holds this many entries.
    void WaitForEntries(std::size_t count);
    [[nodiscard]] frmMain& Main() { return *main_; }
    // The scripted services, for the answers a command's dialogs are to give.
    [[nodiscard]] test::TestPlatform& Services() { return platform_; }

private:
    test::TestPlatform platform_;
    std::unique_ptr<frmMain> main_;
};

// Runs the event loop until the widget receives its next paint event.
void WaitForPaint(QWidget& widget);

} // namespace tessaryn::bench
