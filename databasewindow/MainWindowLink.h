#pragma once

#include <QIcon>
#include <QString>

namespace tessaryn {

class FileDialog;

// What the database window uses of the main window, and nothing more. The main window implements
// it, so the database window's library needs none of the main window's.
class MainWindowLink {
public:
    // The main window's file dialog; its file name is the current database path.
    [[nodiscard]] virtual FileDialog& CD() = 0;
    [[nodiscard]] virtual QString Caption() const = 0;
    [[nodiscard]] virtual QIcon Icon() const = 0;
    // "<< Back" brings the main window back; closing the database window takes it down too.
    virtual void ShowMain() = 0;
    virtual void HideMain() = 0;

protected:
    MainWindowLink() = default;
    ~MainWindowLink() = default;
    MainWindowLink(const MainWindowLink&) = default;
    MainWindowLink& operator=(const MainWindowLink&) = default;
};

// The filter of the dialogs that open, create or delete a database.
[[nodiscard]] inline QString DatabaseFilter() {
    return QStringLiteral("All Databases (*.dtb)|*.dtb");
}

} // namespace tessaryn
