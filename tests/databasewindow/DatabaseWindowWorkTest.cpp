// The database window with a list large enough to be loaded and saved beside it: commands pressed
// while that work runs wait for it, so none ever sees, saves or replaces half a database.
#include "support/AppFolder.h"
#include "support/Session.h"
#include "support/SmallDisk.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;
using Entries = std::vector<std::string>;

Q_DECLARE_METATYPE(std::function<void(frmDTB&)>)

namespace {

using Command = std::function<void(frmDTB&)>;

// Several of the loader's chunks, well above what is loaded or saved at once.
Entries LargeEntries() {
    Entries entries;
    for (int i = 0; i < 250'000; ++i) {
        entries.push_back("/home/eve/Pictures/" + std::to_string(2000 + i % 25) + "/img_" +
                          std::to_string(i) + ".jpg");
    }
    return entries;
}

const Entries& Large() {
    static const Entries entries = LargeEntries();
    return entries;
}

Entries WithPlaceholder(const Entries& entries) {
    Entries listed = {"DATABASE"};
    listed.insert(listed.end(), entries.begin(), entries.end());
    return listed;
}

// A command-line start with the large database: the window is shown and its load runs.
struct LargeStart {
    AppFolder folder;
    TestPlatform platform;
    std::unique_ptr<frmMain> main;
    QString large;

    LargeStart() {
        platform.context.folder = folder.Path();
        QDir().mkpath(folder.DatabasesPath());
        large = folder.WriteDatabase(QStringLiteral("Databases/Large.dtb"), Large());
        platform.context.commandLine = Bytes(large);
        main = std::make_unique<frmMain>(platform.Get());
        main->Load();
    }
    frmDTB& Dtb() const { return *main->DatabaseWindow(); }
    [[nodiscard]] QString Out(const QString& name) const {
        return folder.FilePath(QStringLiteral("Databases/") + name);
    }
    [[nodiscard]] QStringList Messages() const {
        QStringList texts;
        for (const MessageRequest& request : platform.messageBox.Requests()) {
            texts.append(request.text);
        }
        return texts;
    }
    // The database folder's files, hidden ones too: a temporary left behind would show.
    [[nodiscard]] QStringList Files() const {
        return QDir(folder.DatabasesPath())
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    void SaveAs(const QString& path) {
        platform.dialogs.QueueChoice(path);
        Action(Dtb(), "saveas")->trigger();
    }
};

} // namespace

class DatabaseWindowWorkTest : public QObject {
    Q_OBJECT

private slots:
    void commandsPressedDuringALoadWaitForIt_data();
    void commandsPressedDuringALoadWaitForIt();
    void saveRunsBesideTheWindowAndChangesWaitForIt();
    void failedSaveIsToldWhenItEnds();
    void listChangesAreRefusedWhileWorkRuns_data();
    void listChangesAreRefusedWhileWorkRuns();
    void undoAndRedoAreRefusedWhileASaveRuns();
    void typeToFindWaitsForTheWholeList();
    void closingDuringASaveFinishesItFirst();
    void closingDuringAFailingSaveTellsTheFailure_data();
    void closingDuringAFailingSaveTellsTheFailure();
    void closingDuringALoadEnds();
};

void DatabaseWindowWorkTest::commandsPressedDuringALoadWaitForIt_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("chosen");    // what the command's file dialog answers
    QTest::addColumn<QStringList>("files"); // in the database folder afterwards
    QTest::addColumn<Entries>("listed");    // the list afterwards
    QTest::addColumn<QString>("savedAs");   // a file that must hold the whole list
    const QStringList untouched = {QStringLiteral("Large.dtb"), QStringLiteral("Small.dtb")};
    const QStringList copied = {QStringLiteral("Copy.dtb"), QStringLiteral("Large.dtb"),
                                QStringLiteral("Small.dtb")};
    const Entries whole = WithPlaceholder(Large());
    const QString copy = QStringLiteral("Databases/Copy.dtb");

    QTest::newRow("Save Database as") << Command([](frmDTB& w) { Action(w, "saveas")->trigger(); })
                                      << copy << copied << whole << QStringLiteral("Copy.dtb");
    QTest::newRow("Save, which asks for a name here")
        << Command([](frmDTB& w) { Action(w, "mnuSave")->trigger(); }) << copy << copied << whole
        << QStringLiteral("Copy.dtb");
    QTest::newRow("<< Back answered Yes")
        << Command([](frmDTB& w) { Button(w, "Command4")->click(); }) << copy << copied << whole
        << QStringLiteral("Copy.dtb");
    Entries added = whole;
    added.emplace_back("/added/last");
    QTest::newRow("Add file") << Command([](frmDTB& w) { Button(w, "Command5")->click(); })
                              << QStringLiteral("/added/last") << untouched << added << QString();
    QTest::newRow("Clear Database") << Command([](frmDTB& w) { Button(w, "Command6")->click(); })
                                    << QString() << untouched << Entries() << QString();
    QTest::newRow("Open Database") << Command([](frmDTB& w) { Action(w, "open")->trigger(); })
                                   << QStringLiteral("Databases/Small.dtb") << untouched
                                   << Entries{"/s/1", "/s/2"} << QString();
    QTest::newRow("FileSize Info") << Command([](frmDTB& w) { Button(w, "Command2")->click(); })
                                   << QString() << untouched << whole << QString();
    QTest::newRow("the main window's New Database")
        << Command([](frmDTB& w) { w.ClearList(); }) << QString() << untouched << Entries()
        << QString();
}

void DatabaseWindowWorkTest::commandsPressedDuringALoadWaitForIt() {
    QFETCH(Command, command);
    QFETCH(QString, chosen);
    QFETCH(QStringList, files);
    QFETCH(Entries, listed);
    QFETCH(QString, savedAs);
    LargeStart s;
    (void)s.folder.WriteDatabase(QStringLiteral("Databases/Small.dtb"), {"/s/1", "/s/2"});
    if (!chosen.isEmpty()) {
        s.platform.dialogs.QueueChoice(chosen.startsWith('/') ? chosen : s.folder.FilePath(chosen));
    }
    s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);

    QVERIFY2(s.Dtb().Work().Loading(), "the load must still run when the command is pressed");
    QVERIFY(s.Dtb().Entries().Count() < Large().size());
    command(s.Dtb());
    s.Dtb().Work().WaitForLoadAndSave();
    // Nothing of the load may arrive after the command.
    QTest::qWait(50);

    QVERIFY(EntriesOf(s.Dtb().Entries()) == listed);
    QCOMPARE(s.Files(), files);
    if (!savedAs.isEmpty()) {
        QVERIFY(AppFolder::ReadFile(s.Out(savedAs)) == AppFolder::DatabaseBytes(listed));
    }
    QVERIFY(AppFolder::ReadFile(s.large) == AppFolder::DatabaseBytes(Large()));
}

void DatabaseWindowWorkTest::saveRunsBesideTheWindowAndChangesWaitForIt() {
    LargeStart s;
    s.Dtb().Work().WaitForLoad();
    const QString copy = s.Out(QStringLiteral("Copy.dtb"));
    s.SaveAs(copy);
    QVERIFY2(s.Dtb().Work().Saving(), "the save must run beside the window");
    // The window answers meanwhile: it paints, and End goes to the last entry.
    (void)List(s.Dtb(), "List1")->viewport()->grab();
    List(s.Dtb(), "List1")->setCurrentIndex(s.Dtb().Entries().index(0, 0));
    QTest::keyClick(List(s.Dtb(), "List1"), Qt::Key_End);
    QCOMPARE(List(s.Dtb(), "List1")->currentIndex().row(), static_cast<int>(Large().size()));

    // Add file changes the list, so it waits; the file saved holds the list as it was.
    s.platform.dialogs.QueueChoice(QStringLiteral("/added"));
    Button(s.Dtb(), "Command5")->click();
    QVERIFY(!s.Dtb().Work().Saving());
    QVERIFY(AppFolder::ReadFile(copy) == AppFolder::DatabaseBytes(WithPlaceholder(Large())));
    Entries added = WithPlaceholder(Large());
    added.emplace_back("/added");
    QVERIFY(EntriesOf(s.Dtb().Entries()) == added);

    // Saving again while a save runs waits for the first, then writes the list again.
    s.SaveAs(copy);
    s.SaveAs(s.Out(QStringLiteral("Second.dtb")));
    s.Dtb().Work().WaitForLoadAndSave();
    QVERIFY(AppFolder::ReadFile(copy) == AppFolder::DatabaseBytes(added));
    QVERIFY(AppFolder::ReadFile(s.Out(QStringLiteral("Second.dtb"))) ==
            AppFolder::DatabaseBytes(added));
    QCOMPARE(s.Files(), (QStringList{"Copy.dtb", "Large.dtb", "Second.dtb"}));
    QCOMPARE(s.Messages(), QStringList());
}

void DatabaseWindowWorkTest::failedSaveIsToldWhenItEnds() {
    LargeStart s;
    s.Dtb().Work().WaitForLoad();
    const QString nowhere = s.Out(QStringLiteral("missing/Copy.dtb"));
    s.SaveAs(nowhere);
    QVERIFY(s.Dtb().Work().Saving());
    QCOMPARE(s.Messages(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(s.Messages().size(), 1, 30'000);
    QVERIFY2(s.Messages().front().startsWith(QStringLiteral("Could not save the database")),
             qPrintable(s.Messages().front()));
    QVERIFY2(s.Messages().front().contains(nowhere), qPrintable(s.Messages().front()));
}

// A file dropped on the window, as a file manager offers it.
void DropFile(frmDTB& window, const QByteArray& url) {
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), url + "\r\n");
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

// Removing or dropping does not wait: while a load or a save runs the list is not changed at
// all, neither the half that is listed nor the list a worker is writing out.
void DatabaseWindowWorkTest::listChangesAreRefusedWhileWorkRuns_data() {
    QTest::addColumn<bool>("saving");
    QTest::addColumn<Command>("change");
    const Command remove = [](frmDTB& w) {
        QListView* list = List(w, "List1");
        list->setCurrentIndex(w.Entries().index(0, 0)); // the one row a load has at first
        Action(*list, "removeFromList")->trigger();
    };
    const Command drop = [](frmDTB& w) { DropFile(w, "file:///dropped/file"); };
    QTest::newRow("Delete during a load") << false << remove;
    QTest::newRow("a drop during a load") << false << drop;
    QTest::newRow("Delete during a save") << true << remove;
    QTest::newRow("a drop during a save") << true << drop;
}

void DatabaseWindowWorkTest::listChangesAreRefusedWhileWorkRuns() {
    QFETCH(bool, saving);
    QFETCH(Command, change);
    LargeStart s;
    const QString copy = s.Out(QStringLiteral("Copy.dtb"));
    if (saving) {
        s.Dtb().Work().WaitForLoad();
        s.SaveAs(copy);
        QVERIFY(s.Dtb().Work().Saving());
    } else {
        QVERIFY(s.Dtb().Work().Loading());
    }
    change(s.Dtb());
    s.Dtb().Work().WaitForLoadAndSave();
    const Entries whole = WithPlaceholder(Large());
    QVERIFY(EntriesOf(s.Dtb().Entries()) == whole);
    if (saving) {
        QVERIFY(AppFolder::ReadFile(copy) == AppFolder::DatabaseBytes(whole));
    }
    // Once the work has ended the same change goes through.
    change(s.Dtb());
    QVERIFY(EntriesOf(s.Dtb().Entries()) != whole);
}

// Undo changes the list as an edit does: not while a worker writes it out. (No load can have a
// step to undo: every load starts a new list.)
void DatabaseWindowWorkTest::undoAndRedoAreRefusedWhileASaveRuns() {
    LargeStart s;
    s.Dtb().Work().WaitForLoad();
    QListView* list = List(s.Dtb(), "List1");
    list->setCurrentIndex(s.Dtb().Entries().index(0, 0));
    Action(*list, "removeFromList")->trigger();
    QVERIFY(EntriesOf(s.Dtb().Entries()) == Large());

    const QString copy = s.Out(QStringLiteral("Copy.dtb"));
    s.SaveAs(copy);
    QVERIFY(s.Dtb().Work().Saving());
    Action(s.Dtb(), "undoEdit")->trigger();
    s.Dtb().Work().WaitForLoadAndSave();
    QVERIFY(EntriesOf(s.Dtb().Entries()) == Large());
    QVERIFY(AppFolder::ReadFile(copy) == AppFolder::DatabaseBytes(Large()));

    Action(s.Dtb(), "undoEdit")->trigger();
    QVERIFY(EntriesOf(s.Dtb().Entries()) == WithPlaceholder(Large()));
    s.SaveAs(copy);
    QVERIFY(s.Dtb().Work().Saving());
    Action(s.Dtb(), "redoEdit")->trigger();
    s.Dtb().Work().WaitForLoadAndSave();
    QVERIFY(EntriesOf(s.Dtb().Entries()) == WithPlaceholder(Large()));
    QVERIFY(AppFolder::ReadFile(copy) == AppFolder::DatabaseBytes(WithPlaceholder(Large())));
}

// The last entry is the only match; half a list would hold none, or find another first.
void DatabaseWindowWorkTest::typeToFindWaitsForTheWholeList() {
    LargeStart s;
    QListView* list = List(s.Dtb(), "List1");
    auto* field = Named<QLineEdit>(s.Dtb(), "findField");
    const QString last = QStringLiteral("img_249999.");
    const int lastRow = static_cast<int>(Large().size());
    // Shown, or a field that opened could not be seen to.
    s.Dtb().show();
    QVERIFY(s.Dtb().Work().Loading());
    QTest::keyClicks(list, last);
    QVERIFY2(!field->isVisible(), "typing during a load opened the find field");
    s.Dtb().Work().WaitForLoad();
    QTest::qWait(20);
    QVERIFY(list->currentIndex().row() != lastRow);

    QTest::keyClicks(list, last);
    QVERIFY(field->isVisible());
    QTRY_COMPARE(list->currentIndex().row(), lastRow);

    // The field stays open while another load runs, and finds in the whole list afterwards.
    s.platform.dialogs.QueueChoice(s.large);
    Action(s.Dtb(), "open")->trigger();
    QVERIFY(s.Dtb().Work().Loading());
    QVERIFY(field->isVisible());
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::qWait(20);
    s.Dtb().Work().WaitForLoad();
    QTest::qWait(20);
    QVERIFY(list->currentIndex().row() != lastRow - 1);
    QTest::keyClick(field, Qt::Key_Down);
    // Open Database lists the file alone, without the placeholder.
    QTRY_COMPARE(list->currentIndex().row(), lastRow - 1);
}

void DatabaseWindowWorkTest::closingDuringASaveFinishesItFirst() {
    LargeStart s;
    s.Dtb().Work().WaitForLoad();
    const QString copy = s.Out(QStringLiteral("Copy.dtb"));
    AppFolder::WriteFile(copy, AppFolder::DatabaseBytes({"/old"}));
    s.SaveAs(copy);
    QVERIFY(s.Dtb().Work().Saving());
    s.Dtb().close();
    s.main.reset(); // what the end of the program does once the event loop has stopped
    QVERIFY(AppFolder::ReadFile(copy) == AppFolder::DatabaseBytes(WithPlaceholder(Large())));
    QCOMPARE(s.Files(), (QStringList{"Copy.dtb", "Large.dtb"}));
}

void DatabaseWindowWorkTest::closingDuringAFailingSaveTellsTheFailure_data() {
    QTest::addColumn<bool>("fullDisk");    // else a folder that is not there
    QTest::addColumn<bool>("closingMain"); // "<< Back" saved, then the main window is closed
    QTest::newRow("missing folder, database window closed") << false << false;
    QTest::newRow("full disk, database window closed") << true << false;
    QTest::newRow("full disk, main window closed after Back") << true << true;
}

// The save ends before the program does, and a failure is shown then: it would otherwise go
// with the program, and the user would believe the list saved.
void DatabaseWindowWorkTest::closingDuringAFailingSaveTellsTheFailure() {
    QFETCH(bool, fullDisk);
    QFETCH(bool, closingMain);
    LargeStart s;
    s.Dtb().Work().WaitForLoad();
    const QString small = s.Out(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    std::optional<SmallDisk> disk;
    if (fullDisk) {
        disk.emplace(Bytes(small), 256 * 1024);
        if (!disk->Mounted()) {
            QSKIP("mounting a small disk needs root");
        }
    }
    const QString target =
        fullDisk ? small + QStringLiteral("/Copy.dtb") : s.Out(QStringLiteral("missing/Copy.dtb"));
    if (closingMain) {
        s.platform.dialogs.QueueChoice(target); // the name a command-line start's save asks for
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command4")->click();
        QVERIFY(s.main->isVisible());
    } else {
        s.SaveAs(target);
    }
    QVERIFY(s.Dtb().Work().Saving());
    const qsizetype before = s.Messages().size();

    if (closingMain) {
        s.main->close();
    } else {
        s.Dtb().close();
    }
    QVERIFY(!s.Dtb().Work().Saving());
    QCOMPARE(s.Messages().size(), before + 1);
    QVERIFY2(s.Messages().back().startsWith(
                 QStringLiteral("Could not save the database \"%1\"").arg(target)),
             qPrintable(s.Messages().back()));
    s.main.reset();
    QVERIFY(!QFile::exists(target));
}

void DatabaseWindowWorkTest::closingDuringALoadEnds() {
    LargeStart s;
    QVERIFY(s.Dtb().Work().Loading());
    s.Dtb().close();
    QVERIFY(!s.Dtb().isVisible());
    s.main.reset();
    QCOMPARE(s.Messages(), QStringList());
    QCOMPARE(s.Files(), QStringList{QStringLiteral("Large.dtb")});
}

QTEST_MAIN(DatabaseWindowWorkTest)
#include "DatabaseWindowWorkTest.moc"
