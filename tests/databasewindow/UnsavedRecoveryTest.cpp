// Unsaved edits outlive a close: the program asks nothing and writes no database when it ends,
// but keeps the list in the user's state folder and offers it back, once, at the next open of
// that database, while its file is as it was.
#include "support/AppFolder.h"
#include "support/Session.h"
#include "support/TempFolder.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListUndo.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <string>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

using Entries = std::vector<std::string>;
using Step = std::function<void(Session&)>;
Q_DECLARE_METATYPE(Step)

namespace {

const Entries kMusic = {"/a", "/b", "/c"};
const Entries kEdited = {"/a", "/c", "/d"};

// A session whose user has a state folder of its own, inside the test's folder.
struct RecoverySession : Session {
    QString state;

    RecoverySession() : Session(Folder::WithDatabases) {
        state = folder.FilePath(QStringLiteral("home/.local/state/Tessaryn"));
        platform.context.stateFolder = Bytes(state);
    }

    // The program ended (the event loop stopped, the windows went) and started again.
    void Restart() {
        main.reset();
        Start();
    }

    [[nodiscard]] QStringList StateFiles() const {
        return QDir(state).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    void Edit() {
        Select(1);
        Action(*List(Dtb(), "List1"), "removeFromList")->trigger();
        AddFile(QStringLiteral("/d"));
    }
};

QString Offer(const QString& name, qint64 keptAt) {
    return QStringLiteral("Restore the unsaved changes of ") + name + QStringLiteral(" from ") +
           QLocale().toString(QDateTime::fromSecsSinceEpoch(keptAt), QLocale::ShortFormat) +
           QStringLiteral("?");
}

// The question comes once the window shows the database; a short wait shows that none comes.
bool AskedWithin(const Session& s, std::size_t count, int ms = 200) {
    (void)QTest::qWaitFor([&] { return s.Messages().size() > count; }, ms);
    return s.Messages().size() > count;
}

} // namespace

class UnsavedRecoveryTest : public QObject {
    Q_OBJECT

private slots:
    void editsKeptAtCloseAreOfferedAtTheNextOpen_data();
    void editsKeptAtCloseAreOfferedAtTheNextOpen();
    void noDiscardsAndTheNextOpenAsksNothing();
    void aChangedDatabaseIsNotOffered_data();
    void aChangedDatabaseIsNotOffered();
    void aListWithoutEditsKeepsNothing_data();
    void aListWithoutEditsKeepsNothing();
    void commandLineStartKeepsTheListAsItWas();
    void aLargeListIsKeptWhole();
};

void UnsavedRecoveryTest::editsKeptAtCloseAreOfferedAtTheNextOpen_data() {
    QTest::addColumn<Step>("close");
    QTest::newRow("Exit") << Step([](Session& s) { Button(s.Dtb(), "Command3")->click(); });
    QTest::newRow("close box") << Step([](Session& s) { s.Dtb().close(); });
    QTest::newRow("main window's Exit, after << Back") << Step([](Session& s) {
        s.Back();
        Action(*s.main, "mnuEnd")->trigger();
    });
    QTest::newRow("Open Database of another one") << Step([](Session& s) {
        const QString other = s.folder.WriteDatabase(QStringLiteral("Databases/Other.dtb"), {"/o"});
        s.platform.dialogs.QueueChoice(other);
        Action(s.Dtb(), "open")->trigger();
        QCOMPARE(s.Listed(), Entries{"/o"});
    });
    // Ended from outside the windows: the event loop stops and no window hears of it (quit()
    // would close them first, which the rows above cover).
    QTest::newRow("the event loop left") << Step([](Session&) {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCOMPARE(QCoreApplication::exec(), 0);
    });
    QTest::newRow("New Database") << Step([](Session& s) {
        s.Back();
        s.platform.dialogs.QueueChoice(s.Databases(QStringLiteral("New.dtb")));
        Button(*s.main, "Command1")->click();
    });
}

void UnsavedRecoveryTest::editsKeptAtCloseAreOfferedAtTheNextOpen() {
    QFETCH(Step, close);
    RecoverySession s;
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kMusic);
    s.OpenThroughMain(music);
    s.Edit();
    QCOMPARE(s.Listed(), kEdited);
    const std::size_t asked = s.Messages().size();

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    close(s);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // A close asks nothing; << Back asks its own question on the way.
    for (std::size_t i = asked; i < s.Messages().size(); ++i) {
        QCOMPARE(s.Messages()[i].title, QStringLiteral("Save changes?"));
    }
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes(kMusic));
    QCOMPARE(s.StateFiles().size(), 2);

    s.Restart();
    s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
    const std::size_t asked2 = s.Messages().size();
    s.OpenThroughMain(music);
    QVERIFY(AskedWithin(s, asked2));
    const MessageRequest& offer = s.Messages().back();
    QVERIFY2(offer.text == Offer(QStringLiteral("Music.dtb"), before) ||
                 offer.text == Offer(QStringLiteral("Music.dtb"), after),
             qPrintable(offer.text));
    QCOMPARE(offer.title, QStringLiteral("Tessaryn"));
    QCOMPARE(offer.buttons, MessageBox::Buttons::YesNoDefaultNo);
    QCOMPARE(offer.icon, MessageBox::Icon::None);
    QCOMPARE(s.Messages().size(), asked2 + 1);

    // Shown as edits not saved: the file is as it was, and undo gives back what it holds.
    QCOMPARE(s.Listed(), kEdited);
    QVERIFY(!s.Dtb().Edits().IsClean());
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes(kMusic));
    s.Dtb().Edits().Undo();
    QCOMPARE(s.Listed(), kMusic);
    s.Dtb().Edits().Redo();
    QCOMPARE(s.Listed(), kEdited);

    // Saved, nothing is left to offer.
    Action(s.Dtb(), "mnuSave")->trigger();
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes(kEdited));
    QCOMPARE(s.StateFiles(), QStringList());
}

void UnsavedRecoveryTest::noDiscardsAndTheNextOpenAsksNothing() {
    RecoverySession s;
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kMusic);
    s.OpenThroughMain(music);
    s.Edit();
    s.Dtb().close();

    s.Restart();
    s.platform.messageBox.QueueAnswer(MessageBox::Answer::No);
    s.OpenThroughMain(music);
    QVERIFY(AskedWithin(s, 0));
    QCOMPARE(s.Messages().size(), std::size_t{1});
    QCOMPARE(s.Listed(), kMusic);
    QVERIFY(s.Dtb().Edits().IsClean());
    QCOMPARE(s.StateFiles(), QStringList());

    s.Back();
    s.OpenThroughMain(music);
    QVERIFY(!AskedWithin(s, 2)); // the first offer and Back's question
    s.Restart();
    s.OpenThroughMain(music);
    QVERIFY(!AskedWithin(s, 2));
    QCOMPARE(s.Listed(), kMusic);
}

// The file written since the edits were kept, by this program or another, in place or by a new
// file renamed over it, or removed: the kept list would undo what was written, and is dropped
// without a question.
void UnsavedRecoveryTest::aChangedDatabaseIsNotOffered_data() {
    QTest::addColumn<Step>("change");
    QTest::newRow("written anew, same size") << Step([](Session& s) {
        const QString music = s.Databases(QStringLiteral("Music.dtb"));
        AppFolder::WriteFile(music, AppFolder::DatabaseBytes({"/x", "/y", "/z"}));
    });
    QTest::newRow("another file renamed over it") << Step([](Session& s) {
        const QString music = s.Databases(QStringLiteral("Music.dtb"));
        const QString other = s.folder.WriteDatabase(QStringLiteral("Databases/New.dtb"), kMusic);
        QVERIFY(QFile::remove(music));
        QVERIFY(QFile::rename(other, music));
    });
    QTest::newRow("the same bytes written again") << Step([](Session& s) {
        const QString music = s.Databases(QStringLiteral("Music.dtb"));
        AppFolder::WriteFile(music, AppFolder::ReadFile(music));
    });
    QTest::newRow("removed") << Step(
        [](Session& s) { QVERIFY(QFile::remove(s.Databases(QStringLiteral("Music.dtb")))); });
}

void UnsavedRecoveryTest::aChangedDatabaseIsNotOffered() {
    QFETCH(Step, change);
    RecoverySession s;
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kMusic);
    s.OpenThroughMain(music);
    s.Edit();
    s.Dtb().close();
    QCOMPARE(s.StateFiles().size(), 2);

    s.Restart();
    change(s);
    const std::size_t asked = s.Messages().size();
    const Entries inFile = QFile::exists(music) ? AppFolder::ReadEntries(music) : Entries{};
    s.OpenThroughMain(music);
    // A removed file is told as a failure to read; the question never comes.
    QTest::qWait(200);
    for (std::size_t i = asked; i < s.Messages().size(); ++i) {
        QVERIFY2(!s.Messages()[i].text.startsWith(QStringLiteral("Restore")),
                 qPrintable(s.Messages()[i].text));
    }
    QCOMPARE(s.Listed(), inFile);
    QCOMPARE(s.StateFiles(), QStringList());
}

void UnsavedRecoveryTest::aListWithoutEditsKeepsNothing_data() {
    QTest::addColumn<Step>("edit");
    QTest::newRow("no edit") << Step([](Session&) {});
    QTest::newRow("an edit undone") << Step([](Session& s) {
        s.AddFile(QStringLiteral("/d"));
        s.Dtb().Edits().Undo();
    });
    QTest::newRow("an edit saved") << Step([](Session& s) {
        s.AddFile(QStringLiteral("/d"));
        Action(s.Dtb(), "mnuSave")->trigger();
    });
    QTest::newRow("an edit saved as another file") << Step([](Session& s) {
        s.AddFile(QStringLiteral("/d"));
        s.platform.dialogs.QueueChoice(s.Databases(QStringLiteral("Copy.dtb")));
        Action(s.Dtb(), "saveas")->trigger();
    });
    QTest::newRow("Clear Database") << Step([](Session& s) {
        s.AddFile(QStringLiteral("/d"));
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command6")->click();
    });
}

void UnsavedRecoveryTest::aListWithoutEditsKeepsNothing() {
    QFETCH(Step, edit);
    RecoverySession s;
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kMusic);
    s.OpenThroughMain(music);
    edit(s);
    const Entries inFile = AppFolder::ReadEntries(music);
    s.Dtb().close();
    QCOMPARE(s.StateFiles(), QStringList());

    s.Restart();
    s.OpenThroughMain(music);
    QVERIFY(!AskedWithin(s, s.Messages().size()));
    QCOMPARE(s.Listed(), inFile);
}

// A start from a file manager: the list below the placeholder, kept and given back as it was,
// placeholder and all, for the database named on the command line.
void UnsavedRecoveryTest::commandLineStartKeepsTheListAsItWas() {
    RecoverySession s;
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kMusic);
    s.StartWithCommandLine(music);
    QCOMPARE(s.Listed(), (Entries{"DATABASE", "/a", "/b", "/c"}));
    s.AddFile(QStringLiteral("/d"));
    s.Dtb().close();
    QCOMPARE(s.StateFiles().size(), 2);

    s.Restart();
    s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
    QVERIFY(AskedWithin(s, 0));
    QVERIFY(s.Messages().back().text.startsWith(
        QStringLiteral("Restore the unsaved changes of Music.dtb from ")));
    QCOMPARE(s.Listed(), (Entries{"DATABASE", "/a", "/b", "/c", "/d"}));
    QCOMPARE(AppFolder::ReadFile(music), AppFolder::DatabaseBytes(kMusic));
}

// Well above what is written before the window lets go: the list is written beside it, and the
// end of the program waits for it.
void UnsavedRecoveryTest::aLargeListIsKeptWhole() {
    Entries large;
    for (int i = 0; i < 60'000; ++i) {
        large.push_back("/home/eve/Music/album " + std::to_string(i / 12) + "/track " +
                        std::to_string(i) + ".flac");
    }
    RecoverySession s;
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), large);
    s.OpenThroughMain(music);
    s.Dtb().Work().WaitForLoad();
    s.Select(0);
    Action(*List(s.Dtb(), "List1"), "removeFromList")->trigger();
    s.Dtb().close();
    s.Restart();

    s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
    s.OpenThroughMain(music);
    s.Dtb().Work().WaitForLoad();
    QVERIFY(AskedWithin(s, 0, 5000));
    QCOMPARE(s.Listed(), Entries(large.begin() + 1, large.end()));
}

QTEST_MAIN(UnsavedRecoveryTest)
#include "UnsavedRecoveryTest.moc"
