/*
 * Runs the main window against a scripted platform and checks what the user would see and what is
 * left on disk. A test queues its dialog and message box answers before it clicks a button,
 * because the click runs the whole command and takes the answers on the way. It then reads the
 * recorded requests, the state of both windows and the bytes in the test's own application folder.
 * No test depends on another, since windows, scripts and folder are built afresh inside each test
 * function.
 */
#include "support/AppFolder.h"
#include "support/Session.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"
#include "support/UserHome.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// The odd line break, line feed then carriage return then line feed, belongs to the expected text.
// The comparison is exact, so tidying it here makes the notice test fail.
const QString kNotice =
    QStringLiteral("Achtung: \n\r\nBitte beachten sie, dass die Datenbanken am besten in dem "
                   "schon vorgegebenen Ordner gespeichert werden, da sonst Probleme auftreten "
                   "können!");
const QString kDatabaseFilter = QStringLiteral("All Databases (*.dtb)|*.dtb");
// The line the marker file holds once the notice has been shown. It is a byte string because it
// goes through DatabaseBytes, which puts it into the same form on disk as a database entry.
const std::string kLaterRun = "Die Anwendung wird nicht zum Ersten Mal gestartet!";

// The order matters: "two words" stands before "three", so a window that sorted its entries would
// show one, three, two and fail. The middle name has a space to show that an entry is not split
// there.
const std::vector<std::string> kThree = {"/home/ann/one.mp3", "/home/ann/two words.ogg",
                                         "/home/ann/three.png"};
// Shares no entry with kThree and has another length, so entries left from an earlier database
// show up at once in a comparison.
const std::vector<std::string> kTwo = {"/srv/a.txt", "/srv/b.txt"};

// A scripted dialog that also notes what the user had seen when it came up, to check the
// order of the notice, the marker rewrite and the dialog.
class ObservingFileDialog final : public FileDialog {
public:
    // The script is held by reference and has to outlive the dialog. The dialog itself may be
    // short-lived: answers and recorded requests stay in the script, so a new dialog for the next
    // command carries on where the last one stopped.
    ObservingFileDialog(DialogScript& script, std::function<void()> onShow)
        : script_(script), onShow_(std::move(onShow)) {}

protected:
    // The callback runs before the script is asked, so it sees the state at the moment the dialog
    // comes up, before an answer can have had an effect.
    QString Choose(Kind kind) override {
        onShow_();
        return script_.Next(RequestFor(*this, kind));
    }

private:
    DialogScript& script_;
    std::function<void()> onShow_;
};

} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills a table, and the slot without that
// ending runs once for each row. The names must therefore be changed together, or the test runs
// without its rows and QFETCH fails.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void plainStartShowsOnlyTheMainWindow();
    void layoutOfTheMainWindow_data();
    void layoutOfTheMainWindow();
    void fixedSizeTabOrderAndIcon();
    void hiddenMainWindowIsBuiltWhenFirstShown();

    void newDatabaseCreatesTheEmptyDatabase_data();
    void newDatabaseCreatesTheEmptyDatabase();
    void firstRunNoticeComesOnceBeforeTheDialog_data();
    void firstRunNoticeComesOnceBeforeTheDialog();
    void noFirstRunNoticeWithoutTheFirstRunText_data();
    void noFirstRunNoticeWithoutTheFirstRunText();

    void openDatabaseListsItsEntries();
    void openDatabaseTwiceReplacesTheFirst();

    void deleteDatabase_data();
    void deleteDatabase();

    void cancelledDialogTouchesNoFile_data();
    void cancelledDialogTouchesNoFile();
    void failureIsReportedAndTheCommandGoesOn_data();
    void failureIsReportedAndTheCommandGoesOn();

    void closingEitherWindowEndsBoth_data();
    void closingEitherWindowEndsBoth();
};

// Builds the window by hand instead of through Session, so that the steps of a plain start are
// visible: the folder goes into the context, the window is built from the platform, and Load does
// the rest.
void MainWindowTest::plainStartShowsOnlyTheMainWindow() {
    AppFolder folder;
    TestPlatform platform;
    platform.context.folder = folder.Path();
    frmMain window(platform.Get());
    window.Load();

    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Tessaryn"));
    // Null and not just hidden: a plain start has no database window at all until a command needs
    // one.
    QCOMPARE(window.DatabaseWindow(), nullptr);
    // After a start without a database, the hand-off file is there and holds a single empty line.
    QCOMPARE(folder.HandOffFileBytes(), QByteArray("\r\n"));
    QVERIFY(QDir(folder.DatabasesPath()).exists());
    QVERIFY(platform.messageBox.Requests().empty());
    QVERIFY(platform.dialogs.Requests().empty());
}

// The four buttons stand in one column, 48 pixels from top to top (32, 80, 128, 176). At 25 pixels
// high, that leaves a gap of 23 between them.
void MainWindowTest::layoutOfTheMainWindow_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Command1") << 1 << QStringLiteral("&New Database") << QRect(120, 32, 177, 25);
    QTest::newRow("Command2") << 2 << QStringLiteral("&Open Database") << QRect(120, 80, 177, 25);
    QTest::newRow("Command3") << 3 << QStringLiteral("&Delete Database")
                              << QRect(120, 128, 177, 25);
    QTest::newRow("Command4") << 4 << QStringLiteral("&Exit") << QRect(120, 176, 177, 25);
}

void MainWindowTest::layoutOfTheMainWindow() {
    QFETCH(int, button);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    Session session;
    session.Start();
    frmMain& window = *session.main;
    QPushButton* buttons[] = {Button(window, "Command1"), Button(window, "Command2"),
                              Button(window, "Command3"), Button(window, "Command4")};
    // The rows count from 1, as the control names do, and the array from 0: row 3 takes
    // buttons[2], which is Command3.
    QPushButton* control = buttons[button - 1];

    // Measured on the central widget, because the height of the whole window includes the menu
    // bar, which varies with style and font.
    QCOMPARE(window.centralWidget()->size(), QSize(447, 250));
    QCOMPARE(control->text(), caption);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->parentWidget(), window.centralWidget());
    QVERIFY(control->isEnabled());
    QVERIFY(control->isVisible());
}

void MainWindowTest::fixedSizeTabOrderAndIcon() {
    Session session;
    session.Start();
    frmMain& window = *session.main;

    // Equal minimum and maximum sizes are what stops the user from resizing the window; the
    // missing maximize hint below takes away the other way to do it.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);

    // Direct children only, so that a submenu inside File would not be counted as a second menu of
    // the bar.
    const QList<QMenu*> menus =
        window.menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus.first()->title(), QStringLiteral("&File"));
    QCOMPARE(menus.first()->actions().size(), 1);
    // Compares pointers: the one entry of the menu must be the very action that the closing test
    // triggers by name, not a second one with the same text.
    QCOMPARE(menus.first()->actions().first(), Action(window, "mnuEnd"));
    QCOMPARE(Action(window, "mnuEnd")->text(), QStringLiteral("&Exit"));

    // The focus chain, reduced to the buttons, runs New, Open, Delete, Exit and round again.
    const QList<QWidget*> buttons = {Button(window, "Command1"), Button(window, "Command2"),
                                     Button(window, "Command3"), Button(window, "Command4")};
    QCOMPARE(FocusOrder(Button(window, "Command1"), buttons), buttons);

    // New Database has the focus when the window first appears.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The wait above is needed, since Qt reports no focus widget while none of the program's
    // windows is active.
    QCOMPARE(QApplication::focusWidget(), Button(window, "Command1"));

    // The icon holds each picture the icon theme is given, at its own size, so that nothing
    // shows a small one scaled up.
    const QIcon icon = window.windowIcon();
    // The expected pictures are read from the resource folder rather than listed here, so a
    // picture added there but not to the window icon makes the test fail.
    const QDir theme(QStringLiteral(TESSARYN_RESOURCES_DIR));
    const QStringList pictures = theme.entryList({QStringLiteral("icon*.png")}, QDir::Files);
    // With a wrong folder the list would be empty and the loop would check nothing. Two is the
    // least number for which picking the right size means anything.
    QVERIFY(pictures.size() >= 2);
    QList<QSize> sizes;
    for (const QString& name : pictures) {
        const QImage picture(theme.filePath(name));
        QVERIFY2(!picture.isNull(), qPrintable(name));
        sizes << picture.size();
        // Both sides are brought to one pixel format first, because images that differ only in
        // format do not compare as equal.
        QCOMPARE(icon.pixmap(picture.size()).toImage().convertToFormat(QImage::Format_ARGB32),
                 picture.convertToFormat(QImage::Format_ARGB32));
    }
    // The files come in the order of their names, where 128 sorts before 32, and the icon promises
    // no order of its own. Sorting both by width makes them comparable. Equality then also rules
    // out a size in the icon that has no picture behind it.
    QList<QSize> carried = icon.availableSizes();
    const auto bySide = [](QSize a, QSize b) { return a.width() < b.width(); };
    std::sort(sizes.begin(), sizes.end(), bySide);
    std::sort(carried.begin(), carried.end(), bySide);
    QCOMPARE(carried, sizes);
}

// A command-line start leaves the main window hidden and unbuilt; "<< Back" shows it exactly as
// a plain start does.
void MainWindowTest::hiddenMainWindowIsBuiltWhenFirstShown() {
    // A second, plainly started session serves as the model: the late-built window is compared
    // with it piece by piece, so most expected values need not be repeated here.
    Session plain;
    plain.Start();
    Session fromCommandLine(Session::Folder::WithDatabases);
    fromCommandLine.StartWithCommandLine(
        fromCommandLine.folder.WriteDatabase(QStringLiteral("Databases/A.dtb"), {"/a"}));
    frmMain& hidden = *fromCommandLine.main;
    QVERIFY(!hidden.isVisible());
    // Shows that the window is not built yet. It has to be checked before Back, which builds it;
    // without it the test would pass just as well for a window built at the start and kept hidden.
    QCOMPARE(hidden.findChild<QPushButton*>(), nullptr);
    QCOMPARE(fromCommandLine.Dtb().windowIcon().availableSizes(),
             plain.main->windowIcon().availableSizes());

    fromCommandLine.Back();
    QVERIFY(hidden.isVisible());
    QCOMPARE(hidden.size(), plain.main->size());
    QCOMPARE(hidden.minimumSize(), hidden.maximumSize());
    for (const char* name : {"Command1", "Command2", "Command3", "Command4"}) {
        QCOMPARE(Button(hidden, name)->text(), Button(*plain.main, name)->text());
        QCOMPARE(Button(hidden, name)->geometry(), Button(*plain.main, name)->geometry());
        QVERIFY(Button(hidden, name)->isVisible());
    }
    QCOMPARE(Action(hidden, "mnuEnd")->text(), QStringLiteral("&Exit"));
    // The background picture sits in the palette as a texture brush. It is turned into an image
    // because QPixmap offers no comparison of its contents.
    QCOMPARE(hidden.centralWidget()->palette().brush(QPalette::Window).texture().toImage(),
             plain.main->centralWidget()->palette().brush(QPalette::Window).texture().toImage());
}

// Both rows expect the same result, so the second proves that the three old entries are gone from
// the file and not merely added to.
void MainWindowTest::newDatabaseCreatesTheEmptyDatabase_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("new file") << false;
    QTest::newRow("replaces an existing database") << true;
}

void MainWindowTest::newDatabaseCreatesTheEmptyDatabase() {
    QFETCH(bool, fileExists);
    Session session;
    session.Start();
    const QString path = session.Databases(QStringLiteral("Music.dtb"));
    if (fileExists) {
        session.folder.WriteDatabase(path, kThree);
    }
    session.platform.dialogs.QueueChoice(path);

    Button(*session.main, "Command1")->click();

    // An empty database is not a file of zero bytes: it holds one line end.
    QCOMPARE(AppFolder::ReadFile(path), QByteArray("\r\n"));
    const auto& requests = session.platform.dialogs.Requests();
    QCOMPARE(requests.size(), std::size_t{1});
    QCOMPARE(requests[0].kind, FileDialog::Kind::Save);
    QCOMPARE(requests[0].title, QStringLiteral("Please enter the new path of your Database"));
    QCOMPARE(requests[0].filter, kDatabaseFilter);
    QCOMPARE(requests[0].initialFolder, session.folder.DatabasesPath());
    frmDTB* database = session.main->DatabaseWindow();
    QVERIFY(database != nullptr);
    QVERIFY(database->isVisible());
    QVERIFY(!session.main->isVisible());
    QCOMPARE(database->windowTitle(), QStringLiteral("Tessaryn -> Music.dtb"));
    QCOMPARE(database->Entries().rowCount(), 0); // the placeholder went with the clearing
    QCOMPARE(session.main->CurrentDatabasePath(), path);
    QVERIFY(session.platform.messageBox.Requests().empty());
    // With no marker file at the start, the command must not create one.
    QVERIFY(!QFileInfo::exists(session.folder.FilePath(QStringLiteral("QUOVA.dat"))));
}

// The rows differ in letter case alone, so the marker text has to be recognized whatever its case.
// Those that cancel show that the notice counts as given even when no database is created
// afterwards.
void MainWindowTest::firstRunNoticeComesOnceBeforeTheDialog_data() {
    QTest::addColumn<QByteArray>("markerText");
    QTest::addColumn<bool>("cancelFirstDialog");
    QTest::newRow("as written") << QByteArray("Die Anwendung wird zum Ersten Mal gestartet!")
                                << false;
    QTest::newRow("upper case, cancelled")
        << QByteArray("DIE ANWENDUNG WIRD ZUM ERSTEN MAL GESTARTET!") << true;
    QTest::newRow("lower case") << QByteArray("die anwendung wird zum ersten mal gestartet!")
                                << false;
    QTest::newRow("mixed case, cancelled")
        << QByteArray("dIE aNWENDUNG wIRD zUM eRSTEN mAL gESTARTET!") << true;
}

void MainWindowTest::firstRunNoticeComesOnceBeforeTheDialog() {
    QFETCH(QByteArray, markerText);
    QFETCH(bool, cancelFirstDialog);
    Session session;
    const QString marker = session.folder.FilePath(QStringLiteral("QUOVA.dat"));
    // The text is stored in the form of a database entry. Written as plain text it would not be
    // recognized, as a row of the next test shows.
    AppFolder::WriteFile(marker, AppFolder::DatabaseBytes({markerText.toStdString()}));
    // One snapshot for each dialog shown: how many messages had come up by then and what the
    // marker file held. Both are copies, so later changes do not reach them.
    struct Seen {
        std::size_t messages;
        QByteArray marker;
    };
    std::vector<Seen> seen;
    TestPlatform& platform = session.platform;
    // The session's own platform with one part exchanged: the factory for file dialogs now makes
    // observing ones. Messages and dialog requests still go to the session's records. The lambdas
    // refer to locals of this function, which is sound because the clicks that run them happen
    // before it returns.
    const Platform services{platform.context, platform.messageBox, platform.shell, [&](QWidget*) {
                                return std::make_unique<ObservingFileDialog>(platform.dialogs, [&] {
                                    seen.push_back({platform.messageBox.Requests().size(),
                                                    AppFolder::ReadFile(marker)});
                                });
                            }};
    session.Start(services);
    const QString path = session.Databases(QStringLiteral("First.dtb"));
    if (cancelFirstDialog) {
        platform.dialogs.QueueCancel();
    } else {
        platform.dialogs.QueueChoice(path);
    }

    Button(*session.main, "Command1")->click();

    const auto& messages = platform.messageBox.Requests();
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text, kNotice);
    // Pins the constant itself, since the comparison above would still pass if both texts were
    // changed alike. The length counts UTF-16 units: 9 for the first word with its colon and
    // space, 3 for the line break, then 58, 74 and 7 for the three pieces of the sentence, 151
    // together. An umlaut read in the wrong encoding would count as two.
    QCOMPARE(messages[0].text.size(), 151);
    QCOMPARE(messages[0].buttons, MessageBox::Buttons::Ok);
    QCOMPARE(messages[0].icon, MessageBox::Icon::Warning);
    QCOMPARE(messages[0].title, QString());
    // The Save dialog came after the notice and after the marker was rewritten.
    QCOMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].messages, std::size_t{1});
    QCOMPARE(seen[0].marker, AppFolder::DatabaseBytes({kLaterRun}));
    QCOMPARE(AppFolder::ReadFile(marker), AppFolder::DatabaseBytes({kLaterRun}));
    QCOMPARE(QFileInfo::exists(path), !cancelFirstDialog);

    // After a choice the database window is in front and the main window hidden, so the test has
    // to go back before it can press New Database again. After a cancel the main window was not
    // left.
    if (!cancelFirstDialog) {
        session.Back();
    }
    QVERIFY(session.main->isVisible());
    // The name messages refers to the live record, which grows with each box. The size is
    // therefore copied here, after Back, which may have asked about saving, and before the second
    // click.
    const std::size_t before = messages.size();
    platform.dialogs.QueueChoice(session.Databases(QStringLiteral("Second.dtb")));
    Button(*session.main, "Command1")->click();

    QCOMPARE(messages.size(), before); // no second notice
    QCOMPARE(AppFolder::ReadFile(marker), AppFolder::DatabaseBytes({kLaterRun}));
    QCOMPARE(AppFolder::ReadFile(session.Databases(QStringLiteral("Second.dtb"))),
             QByteArray("\r\n"));
}

// Each row is a near miss. The last one adds a single exclamation mark, so the whole line must
// match and not just its beginning; the one before it has the right words but not in the stored
// form.
void MainWindowTest::noFirstRunNoticeWithoutTheFirstRunText_data() {
    QTest::addColumn<bool>("markerPresent");
    QTest::addColumn<QByteArray>("markerBytes");
    QTest::newRow("no marker file") << false << QByteArray();
    QTest::newRow("later-run text") << true << AppFolder::DatabaseBytes({kLaterRun});
    QTest::newRow("empty marker file") << true << QByteArray();
    QTest::newRow("first-run text unscrambled")
        << true << QByteArray("Die Anwendung wird zum Ersten Mal gestartet!\r\n");
    QTest::newRow("first-run text with more after it")
        << true << AppFolder::DatabaseBytes({"Die Anwendung wird zum Ersten Mal gestartet!!"});
}

void MainWindowTest::noFirstRunNoticeWithoutTheFirstRunText() {
    QFETCH(bool, markerPresent);
    QFETCH(QByteArray, markerBytes);
    Session session;
    const QString marker = session.folder.FilePath(QStringLiteral("QUOVA.dat"));
    if (markerPresent) {
        AppFolder::WriteFile(marker, markerBytes);
    }
    session.Start();
    session.platform.dialogs.QueueChoice(session.Databases(QStringLiteral("Music.dtb")));

    Button(*session.main, "Command1")->click();

    QVERIFY(session.platform.messageBox.Requests().empty());
    // The marker must be neither created nor rewritten. In the row without a file the expected
    // bytes are empty, which is also what ReadFile has to give for a file that is not there.
    QCOMPARE(QFileInfo::exists(marker), markerPresent);
    QCOMPARE(AppFolder::ReadFile(marker), markerBytes);
    // Proves that the command got as far as its dialog; otherwise a click that did nothing would
    // also show no notice.
    QCOMPARE(session.platform.dialogs.Requests().size(), std::size_t{1});
}

void MainWindowTest::openDatabaseListsItsEntries() {
    Session session;
    session.Start();
    const QString path =
        session.folder.WriteDatabase(QStringLiteral("Databases/Three.dtb"), kThree);
    session.platform.dialogs.QueueChoice(path);

    Button(*session.main, "Command2")->click();

    const auto& requests = session.platform.dialogs.Requests();
    QCOMPARE(requests.size(), std::size_t{1});
    QCOMPARE(requests[0].kind, FileDialog::Kind::Open);
    QCOMPARE(requests[0].title, QStringLiteral("Open Database ..."));
    QCOMPARE(requests[0].filter, kDatabaseFilter);
    QCOMPARE(requests[0].initialFolder, session.folder.DatabasesPath());
    frmDTB* database = session.main->DatabaseWindow();
    QVERIFY(database != nullptr);
    QCOMPARE(EntriesOf(database->Entries()), kThree);
    QCOMPARE(database->windowTitle(), QStringLiteral("Tessaryn -> Three.dtb"));
    QVERIFY(database->isVisible());
    QVERIFY(!session.main->isVisible());
    QCOMPARE(session.main->CurrentDatabasePath(), path);
    // Opening only reads: the file must hold the same bytes afterwards.
    QCOMPARE(AppFolder::ReadFile(path), AppFolder::DatabaseBytes(kThree));
    QVERIFY(session.platform.messageBox.Requests().empty());
}

void MainWindowTest::openDatabaseTwiceReplacesTheFirst() {
    Session session;
    session.Start();
    const QString first =
        session.folder.WriteDatabase(QStringLiteral("Databases/Three.dtb"), kThree);
    const QString second = session.folder.WriteDatabase(QStringLiteral("Databases/Two.dtb"), kTwo);
    session.platform.dialogs.QueueChoice(first);
    Button(*session.main, "Command2")->click();
    // Kept to be compared after the second Open, which must reuse this window rather than build
    // another.
    frmDTB* database = session.main->DatabaseWindow();
    QCOMPARE(EntriesOf(database->Entries()), kThree);

    session.Back();
    const auto& messages = session.platform.messageBox.Requests();
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("Do you want to save any changes in the Database?"));
    QVERIFY(session.main->isVisible());
    QVERIFY(!database->isVisible());

    session.platform.dialogs.QueueChoice(second);
    Button(*session.main, "Command2")->click();

    QCOMPARE(session.main->DatabaseWindow(), database); // one database window per run
    // Exactly two entries: had the second database been added to the first, there would be five.
    QCOMPARE(EntriesOf(database->Entries()), kTwo);
    QCOMPARE(database->windowTitle(), QStringLiteral("Tessaryn -> Two.dtb"));
    QVERIFY(database->isVisible());
    QVERIFY(!session.main->isVisible());
    QCOMPARE(AppFolder::ReadFile(first), AppFolder::DatabaseBytes(kThree));
    QCOMPARE(AppFolder::ReadFile(second), AppFolder::DatabaseBytes(kTwo));
    // Still the one question that Back asked. Opening the second database over the first brings up
    // nothing further, and neither file has been changed by the exchange.
    QCOMPARE(messages.size(), std::size_t{1});
}

void MainWindowTest::deleteDatabase_data() {
    QTest::addColumn<int>("answer"); // 0 cancel the dialog, 1 Yes, 2 No
    QTest::newRow("Yes deletes") << 1;
    QTest::newRow("No keeps") << 2;
    QTest::newRow("cancel asks nothing") << 0;
}

void MainWindowTest::deleteDatabase() {
    QFETCH(int, answer);
    Session session;
    // Places the user's home inside the session's folder, and the trash is looked for below it.
    // The object is kept until the end of the function, because the file checks after the click
    // still need it.
    const UserHome home(session.folder.FilePath(QStringLiteral("user")));
    session.Start();
    const QString path =
        session.folder.WriteDatabase(QStringLiteral("Databases/Three.dtb"), kThree);
    // A cancelled dialog must not lead to the question, so no message box answer is queued for it.
    if (answer == 0) {
        session.platform.dialogs.QueueCancel();
    } else {
        session.platform.dialogs.QueueChoice(path);
        session.platform.messageBox.QueueAnswer(answer == 1 ? MessageBox::Answer::Yes
                                                            : MessageBox::Answer::No);
    }

    Button(*session.main, "Command3")->click();

    const auto& requests = session.platform.dialogs.Requests();
    QCOMPARE(requests.size(), std::size_t{1});
    QCOMPARE(requests[0].kind, FileDialog::Kind::Open);
    QCOMPARE(requests[0].title, QStringLiteral("Delete Database ..."));
    QCOMPARE(requests[0].filter, kDatabaseFilter);
    QCOMPARE(requests[0].initialFolder, session.folder.DatabasesPath());
    const auto& messages = session.platform.messageBox.Requests();
    if (answer == 0) {
        QVERIFY(messages.empty());
        QCOMPARE(session.main->CurrentDatabasePath(), QString());
    } else {
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].text, QStringLiteral("Delete Database?"));
        QCOMPARE(messages[0].title, QStringLiteral("Are you sure?"));
        QCOMPARE(messages[0].buttons, MessageBox::Buttons::YesNo);
        QCOMPARE(messages[0].icon, MessageBox::Icon::None);
        // Whatever the answer, the current database path names the chosen file.
        QCOMPARE(session.main->CurrentDatabasePath(), path);
    }
    // The three answers give two outcomes: after Yes (1) the file is gone from its place, after No
    // (2) or a cancel (0) it is still there.
    QCOMPARE(QFileInfo::exists(path), answer != 1);
    const QString trashed = home.TrashFiles() + QStringLiteral("/Three.dtb");
    // Yes moves it to the trash, whole, where it can be taken back.
    QCOMPARE(QFileInfo::exists(trashed), answer == 1);
    // Follows the file to wherever it must be by now and compares the bytes, so a truncated or
    // empty file in the trash would not pass as moved.
    QCOMPARE(AppFolder::ReadFile(answer == 1 ? trashed : path), AppFolder::DatabaseBytes(kThree));
    QVERIFY(session.main->isVisible());
    QCOMPARE(session.main->DatabaseWindow(), nullptr);
}

// Delete with nothing chosen before has no row here; the cancel row of the Delete test covers it.
void MainWindowTest::cancelledDialogTouchesNoFile_data() {
    QTest::addColumn<int>("command"); // 1 New, 2 Open, 3 Delete
    QTest::addColumn<bool>("earlierChoice");
    QTest::newRow("New, nothing chosen before") << 1 << false;
    QTest::newRow("New, after an Open") << 1 << true;
    QTest::newRow("Open, nothing chosen before") << 2 << false;
    QTest::newRow("Open, after an Open") << 2 << true;
    QTest::newRow("Delete, after an Open") << 3 << true;
}

// A cancel leaves CD's file name at the earlier choice; that file must not be emptied or
// deleted, and the main window stays.
void MainWindowTest::cancelledDialogTouchesNoFile() {
    QFETCH(int, command);
    QFETCH(bool, earlierChoice);
    Session session;
    session.Start();
    const QString path =
        session.folder.WriteDatabase(QStringLiteral("Databases/Three.dtb"), kThree);
    // Makes an earlier choice by really opening the file and going back, which leaves its path as
    // the current one while the main window is in front again.
    if (earlierChoice) {
        session.platform.dialogs.QueueChoice(path);
        Button(*session.main, "Command2")->click();
        session.Back();
    }
    // Taken after the preparation, since opening and going back may themselves change files; from
    // here on a difference can come only from the cancelled command.
    const QMap<QString, QByteArray> before = session.folder.Snapshot();
    const std::size_t messagesBefore = session.platform.messageBox.Requests().size();
    session.platform.dialogs.QueueCancel();

    QPushButton* buttons[] = {Button(*session.main, "Command1"), Button(*session.main, "Command2"),
                              Button(*session.main, "Command3")};
    buttons[command - 1]->click();

    QCOMPARE(session.folder.Snapshot(), before);
    QCOMPARE(session.platform.messageBox.Requests().size(), messagesBefore);
    QVERIFY(session.main->isVisible());
    frmDTB* database = session.main->DatabaseWindow();
    // Either is accepted: no database window yet, or one that exists and stays hidden.
    QVERIFY(database == nullptr || !database->isVisible());
    QCOMPARE(session.main->CurrentDatabasePath(), earlierChoice ? path : QString());
    if (!earlierChoice && database != nullptr) {
        QCOMPARE(database->windowTitle(), QStringLiteral("Database"));
    }
    // The queued cancel must have been used up. Otherwise the dialog did not come up, and the
    // unchanged files would prove nothing.
    QVERIFY(session.platform.dialogs.AllAnswersUsed());
}

// The error column holds the errno value whose text must appear in the message. New and Open go on
// to show the database window after the failure; Delete stays in the main window, hence its empty
// caption.
void MainWindowTest::failureIsReportedAndTheCommandGoesOn_data() {
    QTest::addColumn<int>("command");    // 1 New, 2 Open, 3 Delete
    QTest::addColumn<QString>("chosen"); // below the Databases folder
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("caption"); // empty: the database window does not open
    QTest::newRow("New into a missing folder") << 1 << QStringLiteral("missing/New.dtb") << ENOENT
                                               << QStringLiteral("Tessaryn -> New.dtb");
    QTest::newRow("Open a missing file")
        << 2 << QStringLiteral("Gone.dtb") << ENOENT << QStringLiteral("Tessaryn -> Gone.dtb");
    QTest::newRow("Open a folder")
        << 2 << QStringLiteral("Folder.dtb") << EISDIR << QStringLiteral("Tessaryn -> Folder.dtb");
    QTest::newRow("Delete a missing file")
        << 3 << QStringLiteral("Gone.dtb") << ENOENT << QString();
}

void MainWindowTest::failureIsReportedAndTheCommandGoesOn() {
    QFETCH(int, command);
    QFETCH(QString, chosen);
    QFETCH(int, error);
    QFETCH(QString, caption);
    Session session;
    session.Start();
    // Made for all rows though one uses it. It has to follow the start, because mkdir creates no
    // parent folders and the Databases folder must already be there.
    QVERIFY(QDir().mkdir(session.Databases(QStringLiteral("Folder.dtb"))));
    const QString path = session.Databases(chosen);
    session.platform.dialogs.QueueChoice(path);
    // Delete asks before it acts, and only a Yes lets it reach the file that is not there.
    if (command == 3) {
        session.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
    }

    QPushButton* buttons[] = {Button(*session.main, "Command1"), Button(*session.main, "Command2"),
                              Button(*session.main, "Command3")};
    buttons[command - 1]->click();

    const auto& messages = session.platform.messageBox.Requests();
    // For Delete the question comes first and the failure second; for New and Open the failure is
    // the only message. Taking the last one fits both.
    QCOMPARE(messages.size(), command == 3 ? std::size_t{2} : std::size_t{1});
    const MessageRequest& failure = messages.back();
    QCOMPARE(failure.buttons, MessageBox::Buttons::Ok);
    QCOMPARE(failure.icon, MessageBox::Icon::Warning);
    QCOMPARE(failure.title, QString());
    QVERIFY2(failure.text.contains(path), qPrintable(failure.text));
    // The reason is taken from the system's own text for the error number instead of being spelled
    // out, and the message is searched for it, so the wording around path and reason stays free.
    const QString reason = QString::fromStdString(std::generic_category().message(error));
    QVERIFY2(failure.text.contains(reason), qPrintable(failure.text));
    // New must report the absent folder, not create it to make the save succeed.
    QVERIFY(!QFileInfo::exists(session.Databases(QStringLiteral("missing"))));
    frmDTB* database = session.main->DatabaseWindow();
    if (caption.isEmpty()) {
        QVERIFY(session.main->isVisible());
        QCOMPARE(database, nullptr);
    } else {
        QVERIFY(database != nullptr);
        QVERIFY(database->isVisible());
        QVERIFY(!session.main->isVisible());
        QCOMPARE(database->windowTitle(), caption);
        // The window opens under the chosen name but lists nothing, because no entries could be
        // read or, for New, there were none.
        QCOMPARE(database->Entries().rowCount(), 0);
    }
}

// Covers the ways to close from either window, with each of the two in front. Some rows close the
// window that is hidden at that moment, which must end the program too.
void MainWindowTest::closingEitherWindowEndsBoth_data() {
    QTest::addColumn<bool>("commandLineStart");
    QTest::addColumn<bool>("databaseShown"); // else: main shown, database window hidden
    QTest::addColumn<QString>("how");
    QTest::newRow("main Exit button") << false << false << QStringLiteral("Command4");
    QTest::newRow("main File > Exit") << false << false << QStringLiteral("mnuEnd");
    QTest::newRow("main close box") << false << false << QStringLiteral("main close");
    QTest::newRow("main File > Exit while the database window is shown")
        << false << true << QStringLiteral("mnuEnd");
    QTest::newRow("database close box") << false << true << QStringLiteral("database close");
    QTest::newRow("database Exit button") << false << true << QStringLiteral("database Exit");
    QTest::newRow("database close while the main window is shown")
        << false << false << QStringLiteral("database close");
    QTest::newRow("database close box after a command-line start")
        << true << true << QStringLiteral("database close");
}

void MainWindowTest::closingEitherWindowEndsBoth() {
    QFETCH(bool, commandLineStart);
    QFETCH(bool, databaseShown);
    QFETCH(QString, how);
    Session session;
    const QString path = session.folder.WriteDatabase(QStringLiteral("Three.dtb"), kThree);
    if (commandLineStart) {
        // The path is passed as bytes in the encoding of file names, and before the start, because
        // this is what makes it a command-line start.
        session.platform.context.commandLine = QFile::encodeName(path).toStdString();
    }
    session.Start();
    if (!commandLineStart) {
        session.platform.dialogs.QueueChoice(path);
        Button(*session.main, "Command2")->click();
        if (!databaseShown) {
            session.Back();
        }
    }
    frmDTB* database = session.main->DatabaseWindow();
    QVERIFY(database != nullptr);
    QCOMPARE(database->isVisible(), databaseShown);
    QCOMPARE(session.main->isVisible(), !databaseShown);
    // The database window holds unsaved changes: closing must not save them.
    database->Entries().Append("/unsaved/entry");
    // Taken after the unsaved entry was added, so a save during closing would show as a changed
    // file.
    const QMap<QString, QByteArray> before = session.folder.Snapshot();
    const std::size_t messagesBefore = session.platform.messageBox.Requests().size();

    // The user closes from inside the event loop, and that must end it: hidden windows alone
    // would leave the program running with nothing on the screen.
    const auto closeThe = [&] {
        // The same caption sits on different controls: Exit is Command4 in the main window and
        // Command3 in the database window. A name not listed here falls through to closing the
        // database window.
        if (how == QStringLiteral("Command4")) {
            Button(*session.main, "Command4")->click();
        } else if (how == QStringLiteral("mnuEnd")) {
            Action(*session.main, "mnuEnd")->trigger();
        } else if (how == QStringLiteral("main close")) {
            session.main->close();
        } else if (how == QStringLiteral("database Exit")) {
            Button(*database, "Command3")->click();
        } else {
            database->close();
        }
    };
    bool stillRunning = false;
    // Turns a hang into a failure: if the loop is still running after ten seconds, it is ended
    // with code 1 and the flag tells why. The timer is declared after the flag its lambda refers
    // to, so it is destroyed first.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&stillRunning] {
        stillRunning = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(10'000);
    // A zero delay puts the closing into the event queue, so it runs once exec has started. Called
    // directly, it would ask a loop to quit that is not running yet, and exec would then wait for
    // the watchdog.
    QTimer::singleShot(0, session.main.get(), closeThe);

    const int exitCode = QApplication::exec();

    QVERIFY2(!stillRunning, "the event loop went on after the window closed");
    QCOMPARE(exitCode, 0);
    QVERIFY(!session.main->isVisible());
    QVERIFY(!database->isVisible());
    // Closing asks nothing, even with an unsaved entry in the list; the question about saving
    // belongs to going back.
    QCOMPARE(session.platform.messageBox.Requests().size(), messagesBefore);
    QCOMPARE(session.folder.Snapshot(), before);
}

// Provides a main with a QApplication, which widgets need. The moc file is included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
