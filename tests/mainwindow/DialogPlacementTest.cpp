#include "support/Session.h"
#include "support/TestPlatform.h"

#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>

#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

enum class Start { CommandLine, Plain };

// The command's control clicked or chosen, as the user does.
void Trigger(QWidget& window, const char* control) {
    QObject& child = NamedChild(window, control);
    if (auto* button = qobject_cast<QPushButton*>(&child)) {
        button->click();
    } else if (auto* action = qobject_cast<QAction*>(&child)) {
        action->trigger();
    } else {
        QFAIL("the control is neither a button nor a menu item");
    }
}

} // namespace

Q_DECLARE_METATYPE(Start)

// A window manager or compositor centres a dialog on its transient parent, and Qt itself does on
// X11; a hidden parent puts the dialog in the corner of the screen. So every file dialog and
// message box must come up over the window the user works in, whichever way the program started.
class DialogPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void everyDialogComesUpOverTheWindowInUse_data();
    void everyDialogComesUpOverTheWindowInUse();
};

void DialogPlacementTest::everyDialogComesUpOverTheWindowInUse_data() {
    QTest::addColumn<Start>("start");
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<bool>("inDatabaseWindow");
    // A start from a file manager is a start with the database on the command line.
    for (const Start start : {Start::CommandLine, Start::Plain}) {
        const char* startName = start == Start::CommandLine ? "command line" : "plain";
        // The database window's Open Database uses the main window's dialog, while the main
        // window is hidden.
        for (const char* control :
             {"open", "saveas", "Command5", "Command2", "Command6", "Command4"}) {
            QTest::addRow("%s start, database window, %s", startName, control)
                << start << QByteArray(control) << true;
        }
    }
    // Without a current database, Save asks for a name.
    QTest::addRow("command line start, database window, mnuSave")
        << Start::CommandLine << QByteArray("mnuSave") << true;
    for (const char* control : {"Command1", "Command2", "Command3"}) {
        QTest::addRow("plain start, main window, %s", control)
            << Start::Plain << QByteArray(control) << false;
    }
}

void DialogPlacementTest::everyDialogComesUpOverTheWindowInUse() {
    QFETCH(Start, start);
    QFETCH(QByteArray, control);
    QFETCH(bool, inDatabaseWindow);
    Session session(Session::Folder::WithDatabases);
    const QString database =
        session.folder.WriteDatabase(QStringLiteral("Databases/A.dtb"), {"/nowhere/a.txt"});
    if (start == Start::CommandLine) {
        session.StartWithCommandLine(database);
    } else {
        session.Start();
        if (inDatabaseWindow) {
            session.OpenThroughMain(database);
        }
    }
    QWidget* window = inDatabaseWindow ? static_cast<QWidget*>(&session.Dtb()) : session.main.get();
    QWidget* other = inDatabaseWindow ? static_cast<QWidget*>(session.main.get())
                                      : session.main->DatabaseWindow();
    QVERIFY(window->isVisible());
    QVERIFY(other == nullptr || !other->isVisible());

    const std::size_t dialogsBefore = session.DialogCount();
    const std::size_t messagesBefore = session.Messages().size();
    // Delete Database asks its question only about a chosen file.
    if (control == "Command3") {
        session.platform.dialogs.QueueChoice(database);
    }
    Trigger(*window, control.constData());

    const std::vector<DialogRequest>& dialogs = session.platform.dialogs.Requests();
    const std::vector<MessageRequest>& messages = session.Messages();
    QVERIFY2(dialogs.size() + messages.size() > dialogsBefore + messagesBefore,
             "the command showed no dialog and no message box");
    for (std::size_t i = dialogsBefore; i < dialogs.size(); ++i) {
        QVERIFY2(dialogs[i].shownOver.data() == window, qPrintable(dialogs[i].title));
    }
    for (std::size_t i = messagesBefore; i < messages.size(); ++i) {
        QVERIFY2(messages[i].shownOver.data() == window, qPrintable(messages[i].text));
    }
}

QTEST_MAIN(DialogPlacementTest)
#include "DialogPlacementTest.moc"
