/*
 * Tests the database window frmDTB as a user meets it: its list and caption after loading, its
 * layout, when Open File can be pressed, and how unusual bytes in file names are shown. Apart from
 * loadStep, which constructs the window itself, the tests start a Session with a database on the
 * command line and work on the window that appears. Dialog choices and message box answers come
 * from queues in the test platform, so they must be queued before the action that asks for them.
 * Button states are polled, because they may change only after the event loop has run.
 */
#include "support/AppFolder.h"
#include "support/ScrambledLines.h"
#include "support/Session.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"
#include "platform/FileDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// The second entry holds a blank, so splitting lines at blanks would show up as a wrong list.
const std::vector<std::string> kThree = {"/home/ann/one.mp3", "/home/ann/two words.ogg",
                                         "/home/ann/three.png"};
// Shares no entry with kThree and differs in length, so the list shown tells which file was
// loaded.
const std::vector<std::string> kTwo = {"/srv/a.txt", "/srv/b.txt"};

// The list after a command-line start: entry i of the database sits in row i + 1. A database
// opened through the main window is listed without the placeholder, as the end of
// sameBytesShowTheSameEverywhere checks.
std::vector<std::string> WithPlaceholder(const std::vector<std::string>& entries) {
    std::vector<std::string> list = {"DATABASE"};
    list.insert(list.end(), entries.begin(), entries.end());
    return list;
}

// A start with a database of three entries on the command line: the database window is shown.
frmDTB& StartWithThree(Session& session) {
    // The window is reached through the session, so a caller keeps its Session as a local for the
    // whole test.
    session.StartWithCommandLine(session.folder.WriteDatabase(QStringLiteral("Three.dtb"), kThree));
    return session.Dtb();
}

// Clicks the middle of the row. The click goes to the viewport, because that widget receives an
// item view's mouse events and visualRect is relative to it. The row must be scrolled into view,
// or the point lies outside.
void Select(frmDTB& window, int row) {
    const QModelIndex index = List(window, "List1")->model()->index(row, 0);
    QTest::mouseClick(List(window, "List1")->viewport(), Qt::LeftButton, {},
                      List(window, "List1")->visualRect(index).center());
}

} // namespace

class DatabaseWindowTest : public QObject {
    Q_OBJECT

private slots:
    void loadStep_data();
    void loadStep();
    void layout_data();
    void layout();
    void windowFrameMenuTabOrderAndColours();
    void openFileFollowsTheSelection();
    void selectingAnEmptyEntryKeepsOpenFileDisabled();
    void showingAgainDoesNotRunTheLoadStepAgain();
    void sameBytesShowTheSameEverywhere_data();
    void sameBytesShowTheSameEverywhere();
};

void DatabaseWindowTest::loadStep_data() {
    QTest::addColumn<QString>("commandLine");
    // "%1" is the application folder. handOff: what this run's start-up wrote and handed over;
    // cmdDat: what Cmd.dat holds when the window is made ("<missing>": no such file), which
    // another start may have written since.
    QTest::addColumn<QString>("handOff");
    QTest::addColumn<QString>("cmdDat");
    QTest::addColumn<bool>("currentIsThree"); // else no current database path
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("listed"); // 0: nothing below the placeholder, 2 or 3: that database

    // The table is filled before a row's session has a folder, so %1 stays in the text until
    // loadStep's inFolder replaces it.
    const QString two = QStringLiteral("%1/Two.dtb");
    const QString three = QStringLiteral("%1/Three.dtb");
    QTest::newRow("empty hand-off: the current database")
        << QString() << QString() << QString() << true << QStringLiteral("Database") << 3;
    // Both sources are set and name different files: two entries mean that the hand-off won, three
    // would mean the current database did.
    QTest::newRow("hand-off path before the current database")
        << QString() << two << two << true << QStringLiteral("Database") << 2;
    // The command line goes into the caption as it is, quotes included, and is not taken for a
    // path to load.
    QTest::newRow("caption from the command line, list from the hand-off")
        << QStringLiteral("\"any text\"") << two << two << true
        << QStringLiteral("Vexmoor -> \"any text\"") << 2;
    // Cmd.dat names Three.dtb and the hand-off Two.dtb, so two entries show that the file is not
    // read back for the path.
    QTest::newRow("another start replaced Cmd.dat: this run's path")
        << QString() << two << three << false << QStringLiteral("Database") << 2;
    QTest::newRow("another start's path in Cmd.dat after a plain start: the current database")
        << QString() << QString() << two << true << QStringLiteral("Database") << 3;
    QTest::newRow("no Cmd.dat any more: this run's path")
        << QString() << two << QStringLiteral("<missing>") << false << QStringLiteral("Database")
        << 2;
    // A hand-off that leads nowhere does not fall back to the current database, though one is set
    // here. The list keeps just its placeholder, and loadStep checks that no message appears.
    QTest::newRow("hand-off names no file")
        << QString() << QStringLiteral("%1/nowhere.dtb") << QStringLiteral("%1/nowhere.dtb") << true
        << QStringLiteral("Database") << 0;
    QTest::newRow("nothing to load")
        << QString() << QString() << QString() << false << QStringLiteral("Database") << 0;
    // loadStep writes this file with the entries of kTwo, hence 2.
    QTest::newRow("hand-off path with blanks and bytes that scramble to a comma")
        << QString() << QStringLiteral("%1/My Musì, all.dtb")
        << QStringLiteral("%1/My Musì, all.dtb") << false << QStringLiteral("Database") << 2;
}

// The database window built on its own beside a started main window, so that the command
// line, the hand-off text, Cmd.dat and the current database path can each be set apart.
void DatabaseWindowTest::loadStep() {
    QFETCH(QString, commandLine);
    QFETCH(QString, handOff);
    QFETCH(QString, cmdDat);
    QFETCH(bool, currentIsThree);
    QFETCH(QString, caption);
    QFETCH(int, listed);
    Session session;
    AppFolder& folder = session.folder;
    TestPlatform& platform = session.platform;
    // The databases are written for every row of the table, so a wrong choice of path shows as the
    // wrong list and not merely as an empty one.
    const QString three = folder.WriteDatabase(QStringLiteral("Three.dtb"), kThree);
    folder.WriteDatabase(QStringLiteral("Two.dtb"), kTwo);
    folder.WriteDatabase(QStringLiteral("My Musì, all.dtb"), kTwo);
    session.Start();
    frmMain& main = *session.main;
    if (currentIsThree) {
        // The current database path is set the way a user sets it, through the main window's open
        // dialog. The choice must be queued first, since ShowOpen takes its answer from there.
        platform.dialogs.QueueChoice(three);
        QVERIFY(main.CD().ShowOpen());
    }
    const QString here = QFile::decodeName(folder.Path().c_str());
    // arg is called only where %1 occurs, because QString::arg warns about a text with no place
    // marker. The empty hand-off therefore passes through unchanged.
    const auto inFolder = [&here](const QString& text) {
        return Bytes(text.contains(QStringLiteral("%1")) ? text.arg(here) : text);
    };
    const QString handOffFile = folder.FilePath(QStringLiteral("Cmd.dat"));
    if (cmdDat == QStringLiteral("<missing>")) {
        // The removal is checked, so this row relies on Cmd.dat being there after session.Start().
        QVERIFY(QFile::remove(handOffFile));
    } else {
        AppFolder::WriteFile(handOffFile, AppFolder::DatabaseBytes({inFolder(cmdDat)}));
    }
    // Set after the main window has started, so that start ran without it and only the window made
    // below meets this command line.
    platform.context.commandLine = Bytes(commandLine);
    // ShowOpen above may have recorded a request already. The check at the end compares with this
    // count, not with zero.
    const std::size_t dialogsBefore = platform.dialogs.Requests().size();

    // The load step is part of construction: caption and list are compared straight afterwards,
    // with no event loop in between.
    frmDTB window(main, platform.Get(), AppFolders::For(folder.Path()), inFolder(handOff));

    QCOMPARE(window.windowTitle(), caption);
    const std::vector<std::string> expected =
        WithPlaceholder(listed == 3   ? kThree
                        : listed == 2 ? kTwo
                                      : std::vector<std::string>{});
    QCOMPARE(EntriesOf(window.Entries()), expected);
    QVERIFY(!window.isVisible());
    QVERIFY(!Button(window, "Command1")->isEnabled());
    // Active from construction on, before the window is shown. Other tests give Command1 up to
    // 1000 ms to follow the selection, which is many intervals of 10 ms.
    QVERIFY(Timer(window, "Timer1")->isActive());
    QCOMPARE(Timer(window, "Timer1")->interval(), 10);
    QCOMPARE(Timer(window, "Timer1")->timerType(), Qt::PreciseTimer);
    // The list has no caption on the screen; a screen reader still names it.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(List(window, "List1"));
    QVERIFY(list != nullptr);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Entries"));
    // QIcon has no equality operator; equal cache keys show that both windows use the same icon.
    QCOMPARE(window.windowIcon().cacheKey(), main.windowIcon().cacheKey());
    QCOMPARE(window.CD2().Title(), QStringLiteral("Datei hinzufügen ..."));
    QCOMPARE(window.CD2().Filter(), QStringLiteral("Alle Dateien (*.*)|*.*"));
    QCOMPARE(window.CD2().InitialFolder(), QString());
    QCOMPARE(window.CD2().FileName(), QString());
    QVERIFY(platform.messageBox.Requests().empty());
    QCOMPARE(platform.dialogs.Requests().size(), dialogsBefore);
    // Loading must leave the database on disk as it was.
    QCOMPARE(AppFolder::ReadFile(three), AppFolder::DatabaseBytes(kThree));
}

// The rows follow the screen from top to bottom, so the button numbers run 1, 2, 5, 6, 4, 3.
// Buttons within a group are 32 pixels apart: 8, 40, 72 and 104, then 216 and 248 for the lower
// pair.
void DatabaseWindowTest::layout_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Command1") << 1 << QStringLiteral("Open File") << QRect(312, 8, 129, 25)
                              << false;
    QTest::newRow("Command2") << 2 << QStringLiteral("FileSize Info") << QRect(312, 40, 129, 25)
                              << true;
    QTest::newRow("Command5") << 5 << QStringLiteral("Add file ...") << QRect(312, 72, 129, 25)
                              << true;
    QTest::newRow("Command6") << 6 << QStringLiteral("Clear Database") << QRect(312, 104, 129, 25)
                              << true;
    QTest::newRow("Command4") << 4 << QStringLiteral("<< Back") << QRect(312, 216, 129, 25) << true;
    QTest::newRow("Command3") << 3 << QStringLiteral("Exit") << QRect(312, 248, 129, 25) << true;
}

void DatabaseWindowTest::layout() {
    QFETCH(int, button);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QFETCH(bool, enabled);
    Session start;
    frmDTB& window = StartWithThree(start);
    QPushButton* buttons[] = {Button(window, "Command1"), Button(window, "Command2"),
                              Button(window, "Command3"), Button(window, "Command4"),
                              Button(window, "Command5"), Button(window, "Command6")};
    // The number in the table is the one in the control's name and starts at 1, so Command5 is
    // found at index 4.
    QPushButton* control = buttons[button - 1];

    QCOMPARE(window.centralWidget()->size(), QSize(445, 280));
    QCOMPARE(List(window, "List1")->geometry(), QRect(0, 0, 297, 277));
    QCOMPARE(List(window, "List1")->parentWidget(), window.centralWidget());
    // geometry() is relative to the parent, so the expected rectangle means something only if the
    // parent is the central widget.
    QCOMPARE(control->parentWidget(), window.centralWidget());
    QCOMPARE(control->text(), caption);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->isEnabled(), enabled);
}

void DatabaseWindowTest::windowFrameMenuTabOrderAndColours() {
    Session start;
    frmDTB& window = StartWithThree(start);

    // Equal minimum and maximum sizes keep the user from resizing the window.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);

    const QList<QMenu*> menus =
        window.menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children of the menu bar were searched, so a submenu would not be counted here.
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus.first()->title(), QStringLiteral("&File"));
    const QList<QAction*> items = menus.first()->actions();
    QCOMPARE(items.size(), 4);
    // Compared by identity, so the order of the items is settled first and their texts are checked
    // separately below.
    QCOMPARE(items[0], Action(window, "mnuSave"));
    QCOMPARE(items[1], Action(window, "saveas"));
    QCOMPARE(items[2], Action(window, "mnuTrenn1"));
    QCOMPARE(items[3], Action(window, "open"));
    QCOMPARE(Action(window, "mnuSave")->text(), QStringLiteral("&Save"));
    QCOMPARE(Action(window, "saveas")->text(), QStringLiteral("Save &Database as ..."));
    QVERIFY(Action(window, "mnuTrenn1")->isSeparator());
    QCOMPARE(Action(window, "open")->text(), QStringLiteral("Open Database"));

    // Not the order on the screen: Exit and Back come before Add file and Clear Database.
    const QList<QWidget*> expected = {List(window, "List1"),      Button(window, "Command1"),
                                      Button(window, "Command2"), Button(window, "Command3"),
                                      Button(window, "Command4"), Button(window, "Command5"),
                                      Button(window, "Command6")};
    QCOMPARE(FocusOrder(List(window, "List1"), expected), expected);

    // The list has the focus when the window appears.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), List(window, "List1"));

    // The expected colour is taken from the running style's menu palette, so the test holds for
    // whichever colours that style uses.
    const QColor menu = QApplication::palette("QMenu").color(QPalette::Window);
    QCOMPARE(window.palette().color(QPalette::Window), menu);
    QCOMPARE(List(window, "List1")->palette().color(QPalette::Base), menu);
    QCOMPARE(Button(window, "Command2")->palette().color(QPalette::Button), menu);
    QCOMPARE(window.windowIcon().cacheKey(), start.main->windowIcon().cacheKey());
}

void DatabaseWindowTest::openFileFollowsTheSelection() {
    Session start;
    frmDTB& window = StartWithThree(start);
    QVERIFY(!Button(window, "Command1")->isEnabled());

    // Row 0 is the placeholder, so row 2 holds kThree[1].
    Select(window, 2);
    QCOMPARE(window.CurrentText(), kThree[1]);
    QTRY_VERIFY_WITH_TIMEOUT(Button(window, "Command1")->isEnabled(), 1000);

    // Clearing also takes away the current entry: the text becomes empty and the button has to go
    // off again.
    window.ClearList();
    QCOMPARE(window.CurrentText(), std::string());
    QTRY_VERIFY_WITH_TIMEOUT(!Button(window, "Command1")->isEnabled(), 1000);

    // The timer keeps running while the window is hidden.
    window.Entries().Append("/home/ann/four.txt");
    window.hide();
    // ClearList left nothing behind, not even the placeholder, so the entry just appended is row
    // 0. It is selected through the view because a hidden window cannot be clicked.
    List(window, "List1")->setCurrentIndex(List(window, "List1")->model()->index(0, 0));
    QCOMPARE(window.CurrentText(), std::string("/home/ann/four.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(Button(window, "Command1")->isEnabled(), 1000);
}

void DatabaseWindowTest::selectingAnEmptyEntryKeepsOpenFileDisabled() {
    Session start;
    frmDTB& window = StartWithThree(start);
    // Lands in row 4, after the placeholder and the three entries of kThree.
    window.Entries().Append("");
    Select(window, 4);
    // Makes sure the row really is selected; otherwise the button could be off simply for want of
    // a selection.
    QVERIFY(List(window, "List1")->selectionModel()->isRowSelected(4, QModelIndex()));
    // Counts ticks from after the selection. A check right after the click would pass even if the
    // next tick enabled the button, so three ticks are awaited first.
    QSignalSpy ticks(Timer(window, "Timer1"), &QTimer::timeout);

    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 2000);
    QVERIFY(!Button(window, "Command1")->isEnabled());

    // Moving to an entry with text and back shows that the button does react here, and that
    // arriving at an empty entry switches it off.
    Select(window, 0);
    QTRY_VERIFY_WITH_TIMEOUT(Button(window, "Command1")->isEnabled(), 1000);
    Select(window, 4);
    QTRY_VERIFY_WITH_TIMEOUT(!Button(window, "Command1")->isEnabled(), 1000);
}

void DatabaseWindowTest::showingAgainDoesNotRunTheLoadStepAgain() {
    Session start;
    frmDTB& window = StartWithThree(start);
    QCOMPARE(EntriesOf(window.Entries()), WithPlaceholder(kThree));
    // Construction sets caption and icon, so another run of the load step would overwrite these
    // two values and be noticed.
    window.SetCaption(QStringLiteral("changed"));
    window.setWindowIcon(QIcon());
    // A second load would find this database through the hand-off file.
    start.folder.WriteDatabase(QStringLiteral("Three.dtb"), kTwo);

    // Back asks a question before it leaves the window. With No it returns to the main window, and
    // the answer has to be waiting before the click.
    start.platform.messageBox.QueueAnswer(MessageBox::Answer::No);
    Button(window, "Command4")->click(); // << Back
    QVERIFY(!window.isVisible());
    QVERIFY(start.main->isVisible());
    window.ShowWindow();

    QVERIFY(window.isVisible());
    // The main window must still hold the same object: a new window would have run its load step
    // on the changed file.
    QCOMPARE(start.main->DatabaseWindow(), &window);
    QCOMPARE(EntriesOf(window.Entries()), WithPlaceholder(kThree));
    QCOMPARE(window.windowTitle(), QStringLiteral("changed"));
    QVERIFY(window.windowIcon().isNull());
}

void DatabaseWindowTest::sameBytesShowTheSameEverywhere_data() {
    QTest::addColumn<QByteArray>("name"); // a file name's bytes
    QTest::addColumn<QString>("shown");
    // Whether a file dialog can hand the name back: Qt's own turns bytes that are not UTF-8
    // into U+FFFD, so such a name reaches the program only through the command line.
    QTest::addColumn<bool>("viaDialog");
    QTest::newRow("ASCII") << QByteArray("plain name") << QStringLiteral("plain name") << true;
    // The literal is split because a hex escape takes in all hex digits that follow: the letter e
    // after \x8d would otherwise become part of the escape.
    QTest::newRow("UTF-8") << QByteArray("\xc4\x8d"
                                         "e\xc5\xa1tina")
                           << QStringLiteral("čeština") << true;
    // The last two bytes, 8D and 8A, are the ones stored as CR and LF. Taking those for a line end
    // would cut the entry short.
    QTest::newRow("UTF-8 whose scrambled form holds CR LF")
        << QByteArray("\xe5\x8d\x8a") << QStringLiteral("半") << true;
    QTest::newRow("Cyrillic, whose scrambled form holds CR")
        << QByteArray("\xd1\x8d") << QStringLiteral("э") << true;
    // 8D alone is not valid UTF-8 and has no character in Windows-1252, so it is shown as the code
    // point of the same value, U+008D.
    QTest::newRow("a lone byte stored as CR")
        << QByteArray("a\x8dz") << (QStringLiteral("a") + QChar(0x8D) + QStringLiteral("z"))
        << false;
    // These bytes are not valid UTF-8, so they are read as Windows-1252, where E9 is é and 80 is
    // €. Latin-1 would give a control character for 80.
    QTest::newRow("Windows-1252") << QByteArray("caf\xe9 \x80") << QStringLiteral("café €")
                                  << false;
    QTest::newRow("unassigned Windows-1252 code")
        << QByteArray("a\x81z") << (QStringLiteral("a") + QChar(0x81) + QStringLiteral("z"))
        << false;
    // In a window title Qt replaces a single [*] by the modified mark or by nothing, and takes a
    // doubled one for a literal [*]. This row and the next need both forms to reach the screen
    // unchanged.
    QTest::newRow("[*], which Qt reads as the modified mark")
        << QByteArray("draft [*]") << QStringLiteral("draft [*]") << true;
    QTest::newRow("[*] twice") << QByteArray("[*][*]") << QStringLiteral("[*][*]") << true;
    // A name put into a message with one arg() call could have its own %1 or %2 filled by the next
    // call.
    QTest::newRow("placeholders of a message")
        << QByteArray("100%1 %2") << QStringLiteral("100%1 %2") << true;
}

// One set of bytes, one text: in the list, in both captions and in the failure messages.
void DatabaseWindowTest::sameBytesShowTheSameEverywhere() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QFETCH(bool, viaDialog);
    Session s;
    const std::string folder = s.folder.Path();
    const std::string database = folder + "/" + name.toStdString() + ".dtb";
    const std::string entry = "/nowhere/" + name.toStdString();
    {
        // Opened by the raw bytes of the name, because a QString path cannot carry all of them.
        // The block closes the file before the start below reads it.
        std::ofstream file(database, std::ios::binary);
        file << ScrambledLine(entry);
    }
    // Qt cannot remove a name that is not UTF-8 (it names another file), so the test does.
    const auto removeDatabase = qScopeGuard([&] { std::remove(database.c_str()); });
    s.platform.context.commandLine = database;
    s.Start();
    frmDTB& window = s.Dtb();

    // Read from the QWindow, because windowTitle() returns the text as it was set, while the
    // handle has the title after Qt has dealt with [*].
    QCOMPARE(window.windowHandle()->title(), QStringLiteral("Vexmoor -> ") +
                                                 QString::fromStdString(folder) + QLatin1Char('/') +
                                                 shown + QStringLiteral(".dtb"));
    // The stored entry is compared as bytes and the model's display text separately below, so
    // decoding for the screen must not alter what is kept.
    QCOMPARE(s.Listed(), (std::vector<std::string>{"DATABASE", entry}));
    QCOMPARE(window.Entries().index(1, 0).data().toString(), QStringLiteral("/nowhere/") + shown);
    s.Select(1);
    Button(window, "Command2")->click(); // FileSize Info
    // click() does nothing on a disabled button, so without this wait the second message could be
    // missing.
    QTRY_VERIFY(Button(window, "Command1")->isEnabled());
    Button(window, "Command1")->click(); // Open File
    // The entry lies in a folder that does not exist, so both commands fail for the same reason
    // and their messages differ only in the opening words.
    QCOMPARE(s.Messages().size(), std::size_t{2});
    const QString quoted = QStringLiteral("\"/nowhere/") + shown + QStringLiteral("\": ");
    QCOMPARE(s.Messages()[0].text, QStringLiteral("Could not read the size of ") + quoted +
                                       QStringLiteral("No such file or directory."));
    QCOMPARE(s.Messages()[1].text, QStringLiteral("Could not open ") + quoted +
                                       QStringLiteral("No such file or directory."));

    if (viaDialog) {
        const QString chosen = QFile::decodeName(QByteArray::fromStdString(database));
        // Confirms that the name survives the way to QString and back; if it did not, the dialog's
        // choice would name another file.
        QCOMPARE(Bytes(chosen), database);
        s.Back();
        s.OpenThroughMain(chosen);
        QVERIFY(window.isVisible());
        // Opened this way, the caption shows the file name alone after another prefix, where the
        // command-line start showed the whole path.
        QCOMPARE(window.windowHandle()->title(),
                 QStringLiteral("Tessaryn -> ") + shown + QStringLiteral(".dtb"));
        // The entry is now in row 0: opening through the main window leaves out the placeholder.
        QCOMPARE(s.Listed(), std::vector<std::string>{entry});
    }
}

QTEST_MAIN(DatabaseWindowTest)
#include "DatabaseWindowTest.moc"
