#pragma once

#include "support/AppFolder.h"
#include "support/TestPlatform.h"

#include <QAction>
#include <QListView>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace tessaryn {
class frmDTB;
class frmMain;
} // namespace tessaryn

namespace tessaryn::test {

// A window's control by its object name ("Command1", "List1", "mnuSave" ...). A missing one
// ends the test run: every test after it would only report the same fault.
QObject& NamedChild(const QObject& window, const char* name);

template <typename Control> Control* Named(const QObject& window, const char* name) {
    auto* control = qobject_cast<Control*>(&NamedChild(window, name));
    if (control == nullptr) {
        qFatal("%s is not of the expected kind", name);
    }
    return control;
}

inline QPushButton* Button(const QObject& window, const char* name) {
    return Named<QPushButton>(window, name);
}
inline QAction* Action(const QObject& window, const char* name) {
    return Named<QAction>(window, name);
}
inline QListView* List(const QObject& window, const char* name) {
    return Named<QListView>(window, name);
}
inline QTimer* Timer(const QObject& window, const char* name) {
    return Named<QTimer>(window, name);
}

// One run of the program in a fresh application folder, every service scripted.
struct Session {
    // An empty folder, as at the first start; or one whose Databases folder exists already, as
    // start-up would make it, so that a test can put databases there before the start.
    enum class Folder { Empty, WithDatabases };

    AppFolder folder;
    TestPlatform platform;
    std::unique_ptr<frmMain> main;

    explicit Session(Folder start = Folder::Empty);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A plain start, with the scripted services or with others.
    void Start();
    void Start(const Platform& services);
    // A start with `database` as the command line.
    void StartWithCommandLine(const QString& database);
    // The main window's Open Database choosing `database`, after a plain start when the
    // program has not started yet.
    frmDTB& OpenThroughMain(const QString& database);
    // "<< Back", answering No to the save question.
    void Back();

    [[nodiscard]] frmDTB& Dtb() const;
    [[nodiscard]] QString Path(const QString& name) const { return folder.FilePath(name); }
    [[nodiscard]] QString Databases(const QString& name) const;

    // The database window's list, and two things done in it through its controls.
    [[nodiscard]] std::vector<std::string> Listed() const;
    void AddFile(const QString& path);
    void Select(int row) const;

    [[nodiscard]] const std::vector<MessageRequest>& Messages() const {
        return platform.messageBox.Requests();
    }
    [[nodiscard]] const DialogRequest& LastDialog() const {
        return platform.dialogs.Requests().back();
    }
    [[nodiscard]] std::size_t DialogCount() const { return platform.dialogs.Requests().size(); }
};

} // namespace tessaryn::test
