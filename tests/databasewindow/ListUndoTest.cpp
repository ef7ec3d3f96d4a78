// Undo and redo of the database window's list edits, through the whole window and real keys:
// each edit comes back exactly, redo repeats it exactly, and neither ever writes a file.
#include "support/AppFolder.h"
#include "support/Session.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include "core/LateCloser.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListUndo.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tessaryn;
using namespace tessaryn::test;

using Entries = std::vector<std::string>;
using Edit = std::function<void(Session&)>;
Q_DECLARE_METATYPE(Edit)

namespace {

const Entries kMusic = {"/a", "/b", "/c", "/d"};

QListView& TheList(const Session& s) {
    return *List(s.Dtb(), "List1");
}

// Keys reach the list, and the window's shortcuts, only in the active window.
void Activate(QWidget& window) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        qWarning("the database window did not become active");
    }
    List(window, "List1")->setFocus();
}

void Undo(Session& s) {
    QTest::keyClick(&TheList(s), Qt::Key_Z, Qt::ControlModifier);
}

void Redo(Session& s) {
    QTest::keyClick(&TheList(s), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

// Opens the list's context menu over `row` and chooses the entry with this text; whether the
// entry was there and enabled.
bool ChooseInContextMenu(const Session& s, int row, const QString& text) {
    bool chosen = false;
    QTimer::singleShot(0, [&chosen, text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == text && action->isEnabled()) {
                action->trigger();
                chosen = true;
            }
        }
        menu->close();
    });
    QWidget* viewport = TheList(s).viewport();
    const QPoint at = TheList(s).visualRect(s.Dtb().Entries().index(row, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    Activate(s.Dtb()); // the menu took the activation with it
    return chosen;
}

// The texts of the context menu's entries, separators as empty texts.
QStringList ContextMenuTexts(const Session& s) {
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        for (QAction* action : menu->actions()) {
            texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        menu->close();
    });
    QWidget* viewport = TheList(s).viewport();
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    Activate(s.Dtb());
    return texts;
}

// Below the last row the files are appended; over the upper half of a row they go before it.
void Drop(const Session& s, const QByteArray& uris, int beforeRow = -1) {
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), uris);
    QListView& list = TheList(s);
    QWidget* viewport = list.viewport();
    const QPoint at = beforeRow < 0 ? QPoint(10, viewport->height() - 3)
                                    : list.visualRect(list.model()->index(beforeRow, 0)).topLeft() +
                                          QPoint(10, 1);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

// A session whose user has a state folder, where large steps keep their entries.
struct SpillSession : Session {
    std::string undoFolder;

    SpillSession() : Session(Folder::WithDatabases) {
        const QString state = folder.FilePath(QStringLiteral("home/.local/state/Tessaryn"));
        platform.context.stateFolder = Bytes(state);
        undoFolder = Bytes(state) + "/undo";
    }

    // Cuts every file this process holds open in the undo folder to nothing, as a failing disk
    // would lose its content; false when there is none.
    [[nodiscard]] bool CutUndoFilesShort() const {
        bool cut = false;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            if (!error && target.starts_with(undoFolder + "/")) {
                cut = ::truncate(fd.path().c_str(), 0) == 0 || cut;
            }
        }
        return cut;
    }
    // The files this process holds open in the undo folder: one without a name shows only here.
    // Those let go of are closed beside the window's thread; this counts once they are.
    [[nodiscard]] std::size_t OpenFiles() const {
        LateCloser::Drain();
        std::size_t open = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            if (!error && target.starts_with(undoFolder + "/")) {
                ++open;
            }
        }
        return open;
    }

    [[nodiscard]] QStringList NamesInUndoFolder() const {
        return QDir(QString::fromStdString(undoFolder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// Entries of every kind of byte a path may hold, in an order a mix-up would change.
const Entries kOddMusic = {
    "/a", "/M\xC3\xBCsic/\x01\x7F", "/\x80\xFF\xFE", "/b b", "/\x8D\x8Dx", "/c", "/\xE2\x82\xAC",
    "/d"};

void SelectRows(const Session& s, const std::vector<std::pair<int, int>>& ranges) {
    QListView& list = TheList(s);
    QItemSelection selection;
    for (const auto& [first, last] : ranges) {
        selection.select(list.model()->index(first, 0), list.model()->index(last, 0));
    }
    list.selectionModel()->setCurrentIndex(list.model()->index(ranges.front().first, 0),
                                           QItemSelectionModel::NoUpdate);
    list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void ClearDatabase(Session& s) {
    s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
    Button(s.Dtb(), "Command6")->click();
}

void DeleteClicks(Session& s, int row, int times) {
    s.Select(row);
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(&TheList(s), Qt::Key_Delete);
    }
}

} // namespace

class ListUndoTest : public QObject {
    Q_OBJECT

private slots:
    void undoAndRedoGiveTheExactListAndWriteNothing_data();
    void undoAndRedoGiveTheExactListAndWriteNothing();
    void contextMenuOffersUndoAndRedo();
    void aNewEditAfterUndoDropsWhatCouldBeRedone();
    void loadingAnotherDatabaseForgetsTheSteps();
    void undoneRemovalOfThePlaceholderIsLeftOutOfASaveBack_data();
    void undoneRemovalOfThePlaceholderIsLeftOutOfASaveBack();
    void largeStepsWaitInAFileAndComeBackExactly_data();
    void largeStepsWaitInAFileAndComeBackExactly();
    void anUndoReadingBackHoldsTheListAndCommandsWaitForIt();
    void anUndoWhoseFileCannotBeReadChangesNothingAndSaysSo_data();
    void anUndoWhoseFileCannotBeReadChangesNothingAndSaysSo();
};

// Each row: the edit, how many undos follow, the list after the edit and after those undos.
// Redo as often then gives the list after the edit again. The file holds what it held after
// the edit (Clear Database empties it on disk) through every undo and redo.
void ListUndoTest::undoAndRedoGiveTheExactListAndWriteNothing_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("undos");
    QTest::addColumn<Entries>("edited");
    QTest::addColumn<Entries>("undone");

    QTest::newRow("Delete") << Edit([](Session& s) { DeleteClicks(s, 1, 1); }) << 1
                            << Entries{"/a", "/c", "/d"} << kMusic;
    // Pressed three times, three steps: one undo brings back the last one only.
    QTest::newRow("Delete pressed three times, one undo")
        << Edit([](Session& s) { DeleteClicks(s, 1, 3); }) << 1 << Entries{"/a"}
        << Entries{"/a", "/d"};
    QTest::newRow("Delete pressed three times, three undos")
        << Edit([](Session& s) { DeleteClicks(s, 1, 3); }) << 3 << Entries{"/a"} << kMusic;
    // Held down: the key repeats its press without a release, and the run is one step.
    QTest::newRow("Delete held down") << Edit([](Session& s) {
        s.Select(0);
        for (int i = 0; i < 3; ++i) {
            QTest::keyPress(&TheList(s), Qt::Key_Delete);
        }
        QTest::keyRelease(&TheList(s), Qt::Key_Delete);
    }) << 1 << Entries{"/d"} << kMusic;
    QTest::newRow("held down, released, pressed again") << Edit([](Session& s) {
        s.Select(1);
        QTest::keyPress(&TheList(s), Qt::Key_Delete);
        QTest::keyPress(&TheList(s), Qt::Key_Delete);
        QTest::keyRelease(&TheList(s), Qt::Key_Delete);
        QTest::keyClick(&TheList(s), Qt::Key_Delete);
    }) << 1 << Entries{"/a"} << Entries{"/a", "/d"};
    QTest::newRow("Remove from List") << Edit([](Session& s) {
        QVERIFY(ChooseInContextMenu(s, 2, QStringLiteral("Remove from List")));
    }) << 1 << Entries{"/a", "/b", "/d"}
                                      << kMusic;
    QTest::newRow("the last entry removed") << Edit([](Session& s) { DeleteClicks(s, 3, 1); }) << 1
                                            << Entries{"/a", "/b", "/c"} << kMusic;
    QTest::newRow("a drop of two files")
        << Edit([](Session& s) { Drop(s, "file:///dropped/x\r\nfile:///dropped/y\r\n"); }) << 1
        << Entries{"/a", "/b", "/c", "/d", "/dropped/x", "/dropped/y"} << kMusic;
    // Long enough to be read beside the window's thread; one step all the same, in its order.
    Entries many;
    QByteArray manyUris;
    for (int i = 4000; i > 0; --i) {
        many.push_back("/dropped/" + std::to_string(i));
        manyUris += "file:///dropped/" + QByteArray::number(i) + "\r\n";
    }
    Entries withMany{"/a"};
    withMany.insert(withMany.end(), many.begin(), many.end());
    withMany.insert(withMany.end(), {"/b", "/c", "/d"});
    QTest::newRow("a drop of 4,000 files before the second row")
        << Edit([manyUris](Session& s) { Drop(s, manyUris, 1); }) << 1 << withMany << kMusic;
    QTest::newRow("Add file with two files") << Edit([](Session& s) {
        s.platform.dialogs.QueueChoices({QStringLiteral("/added/1"), QStringLiteral("/added/2")});
        Button(s.Dtb(), "Command5")->click();
    }) << 1 << Entries{"/a", "/b", "/c", "/d", "/added/1", "/added/2"}
                                             << kMusic;
    QTest::newRow("Add file of an entry already listed")
        << Edit([](Session& s) { s.AddFile(QStringLiteral("/b")); }) << 1
        << Entries{"/a", "/b", "/c", "/d", "/b"} << kMusic;
    QTest::newRow("Clear Database") << Edit([](Session& s) {
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command6")->click();
    }) << 1 << Entries{} << kMusic;
    QTest::newRow("add, remove, clear, undone one by one") << Edit([](Session& s) {
        s.AddFile(QStringLiteral("/e"));
        DeleteClicks(s, 0, 1);
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command6")->click();
    }) << 3 << Entries{} << kMusic;
    QTest::newRow("add, remove, clear, two undone") << Edit([](Session& s) {
        s.AddFile(QStringLiteral("/e"));
        DeleteClicks(s, 0, 1);
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command6")->click();
    }) << 2 << Entries{} << Entries{"/a", "/b", "/c", "/d", "/e"};
}

void ListUndoTest::undoAndRedoGiveTheExactListAndWriteNothing() {
    QFETCH(Edit, edit);
    QFETCH(int, undos);
    QFETCH(Entries, edited);
    QFETCH(Entries, undone);
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kMusic);
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    QVERIFY(s.Dtb().Edits().IsClean());

    edit(s);
    QCOMPARE(s.Listed(), edited);
    const auto afterEdit = s.folder.Snapshot();

    for (int i = 0; i < undos; ++i) {
        Undo(s);
    }
    QCOMPARE(s.Listed(), undone);
    QCOMPARE(s.folder.Snapshot(), afterEdit);
    // One undo more than there are steps changes nothing.
    if (undone == kMusic) {
        Undo(s);
        QCOMPARE(s.Listed(), kMusic);
    }

    for (int i = 0; i < undos; ++i) {
        Redo(s);
    }
    QCOMPARE(s.Listed(), edited);
    Redo(s);
    QCOMPARE(s.Listed(), edited);
    QCOMPARE(s.folder.Snapshot(), afterEdit);
    QVERIFY(s.platform.messageBox.AllAnswersUsed());
}

void ListUndoTest::contextMenuOffersUndoAndRedo() {
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kMusic);
    s.OpenThroughMain(music);
    Activate(s.Dtb());

    s.Select(0);
    QCOMPARE(ContextMenuTexts(s),
             (QStringList{QStringLiteral("Open"), QStringLiteral("Copy Path"),
                          QStringLiteral("Open Containing Folder"), QString(),
                          QStringLiteral("Remove from List"), QString(),
                          QStringLiteral("Undo (off)"), QStringLiteral("Redo (off)")}));
    DeleteClicks(s, 0, 1);
    QVERIFY(ChooseInContextMenu(s, 0, QStringLiteral("Undo")));
    QCOMPARE(s.Listed(), kMusic);
    // The entry put back is selected, so Delete would take it again.
    QCOMPARE(TheList(s).selectionModel()->selectedIndexes().value(0).row(), 0);
    QVERIFY(ChooseInContextMenu(s, 1, QStringLiteral("Redo")));
    QCOMPARE(s.Listed(), (Entries{"/b", "/c", "/d"}));
    // The keys work again after a menu that showed the actions.
    Undo(s);
    QCOMPARE(s.Listed(), kMusic);
}

void ListUndoTest::aNewEditAfterUndoDropsWhatCouldBeRedone() {
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kMusic);
    s.OpenThroughMain(music);
    Activate(s.Dtb());

    s.AddFile(QStringLiteral("/e"));
    Undo(s);
    s.AddFile(QStringLiteral("/f"));
    Redo(s);
    QCOMPARE(s.Listed(), (Entries{"/a", "/b", "/c", "/d", "/f"}));
    Undo(s);
    Undo(s);
    QCOMPARE(s.Listed(), kMusic);
}

// Open Database, from either window, and New Database start a new list: nothing of the one
// before can be undone into it.
void ListUndoTest::loadingAnotherDatabaseForgetsTheSteps() {
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kMusic);
    const QString work = s.folder.WriteDatabase(QStringLiteral("Databases/Work.dtb"), {"/w"});
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    DeleteClicks(s, 0, 1);

    s.platform.dialogs.QueueChoice(work);
    Action(s.Dtb(), "open")->trigger();
    QCOMPARE(s.Listed(), Entries{"/w"});
    Undo(s);
    QCOMPARE(s.Listed(), Entries{"/w"});
    QVERIFY(s.Dtb().Edits().IsClean());

    s.AddFile(QStringLiteral("/x"));
    s.Back();
    s.platform.dialogs.QueueChoice(s.Databases(QStringLiteral("New.dtb")));
    Button(*s.main, "Command1")->click();
    Activate(s.Dtb());
    QCOMPARE(s.Listed(), Entries{});
    Undo(s);
    QCOMPARE(s.Listed(), Entries{});
}

// Opened from a file manager and saved back: the placeholder above the file's entries is left out.
// Removed and put back by undo it is the placeholder still; removed for good, the entry that
// now reads the same is one of the user's.
void ListUndoTest::undoneRemovalOfThePlaceholderIsLeftOutOfASaveBack_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Entries>("saved");
    QTest::newRow("removed, undone") << Edit([](Session& s) {
        DeleteClicks(s, 0, 1);
        Undo(s);
    }) << kMusic;
    QTest::newRow("removed, undone, redone, undone") << Edit([](Session& s) {
        DeleteClicks(s, 0, 1);
        Undo(s);
        Redo(s);
        Undo(s);
    }) << kMusic;
    QTest::newRow("cleared, undone") << Edit([](Session& s) {
        s.platform.messageBox.QueueAnswer(MessageBox::Answer::Yes);
        Button(s.Dtb(), "Command6")->click();
        Undo(s);
    }) << kMusic;
    QTest::newRow("removed for good, an entry of that text added") << Edit([](Session& s) {
        DeleteClicks(s, 0, 1);
        s.AddFile(QStringLiteral("DATABASE"));
    }) << Entries{"/a", "/b", "/c", "/d", "DATABASE"};
}

void ListUndoTest::undoneRemovalOfThePlaceholderIsLeftOutOfASaveBack() {
    QFETCH(Edit, edit);
    QFETCH(Entries, saved);
    Session s(Session::Folder::WithDatabases);
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kMusic);
    s.StartWithCommandLine(music);
    Activate(s.Dtb());
    edit(s);

    s.platform.dialogs.QueueChoice(music); // Save asks where, starting at the opened file
    Action(s.Dtb(), "mnuSave")->trigger();
    s.Dtb().Work().WaitForLoadAndSave();
    QCOMPARE(AppFolder::ReadEntries(music), saved);
}

// Each row: the size above which a step's entries go to a file, whether that folder can be
// made, the edits, the list after them and how many steps keep their entries in a file then.
// Undoing every step gives the list back exactly, redoing them gives the edited list again,
// and once the steps are gone no file is left.
void ListUndoTest::largeStepsWaitInAFileAndComeBackExactly_data() {
    QTest::addColumn<int>("spillAbove");
    QTest::addColumn<bool>("folderBlocked");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("steps");
    QTest::addColumn<Entries>("edited");
    QTest::addColumn<int>("inFiles");

    const Edit clear = [](Session& s) { ClearDatabase(s); };
    const Edit removeMost = [](Session& s) {
        SelectRows(s, {{1, 3}, {5, 7}});
        QTest::keyClick(&TheList(s), Qt::Key_Delete);
    };
    const Entries mostRemoved = {"/a", "/\x8D\x8Dx"};
    QTest::newRow("Clear Database, below the size")
        << (1 << 20) << false << clear << 1 << Entries{} << 0;
    QTest::newRow("Clear Database, above the size") << 0 << false << clear << 1 << Entries{} << 1;
    QTest::newRow("most removed, below the size")
        << (1 << 20) << false << removeMost << 1 << mostRemoved << 0;
    QTest::newRow("most removed, above the size")
        << 0 << false << removeMost << 1 << mostRemoved << 1;
    QTest::newRow("Clear Database, no file can be made")
        << 0 << true << clear << 1 << Entries{} << 0;
    QTest::newRow("most removed, no file can be made")
        << 0 << true << removeMost << 1 << mostRemoved << 0;
    QTest::newRow("removed, then cleared: two files") << 0 << false << Edit([](Session& s) {
        SelectRows(s, {{0, 1}});
        QVERIFY(ChooseInContextMenu(s, 0, QStringLiteral("Remove from List")));
        ClearDatabase(s);
    }) << 2 << Entries{} << 2;
}

void ListUndoTest::largeStepsWaitInAFileAndComeBackExactly() {
    QFETCH(int, spillAbove);
    QFETCH(bool, folderBlocked);
    QFETCH(Edit, edit);
    QFETCH(int, steps);
    QFETCH(Entries, edited);
    QFETCH(int, inFiles);
    SpillSession s;
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kOddMusic);
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    ListUndo& undo = s.Dtb().Edits();
    undo.SetSpillAbove(static_cast<std::size_t>(spillAbove));
    if (folderBlocked) {
        std::filesystem::create_directories(std::filesystem::path(s.undoFolder).parent_path());
        QVERIFY(QFile(QString::fromStdString(s.undoFolder)).open(QIODevice::WriteOnly));
    }

    for (int round = 0; round < 2; ++round) {
        if (round == 0) {
            edit(s);
        } else {
            for (int i = 0; i < steps; ++i) {
                Redo(s);
                QTRY_VERIFY(!undo.ReadingBack());
            }
        }
        undo.WaitForWrites();
        QCOMPARE(s.Listed(), edited);
        QCOMPARE(undo.StepsInFiles(), static_cast<std::size_t>(inFiles));
        QCOMPARE(s.OpenFiles(), static_cast<std::size_t>(inFiles));

        for (int i = 0; i < steps; ++i) {
            Undo(s);
            // Read back between the window's events, not at once.
            QCOMPARE(undo.ReadingBack(), i < inFiles);
            QTRY_VERIFY(!undo.ReadingBack());
        }
        QCOMPARE(s.Listed(), kOddMusic);
    }
    s.platform.dialogs.QueueChoice(music);
    Action(s.Dtb(), "open")->trigger(); // another list: every step goes
    QCOMPARE(s.OpenFiles(), std::size_t{0});
    if (!folderBlocked) {
        QCOMPARE(s.NamesInUndoFolder(), QStringList());
    }
}

// While an undo reads its entries back, the list takes no other edit, and a command that needs
// the whole list (Save) waits for the undo to put them in.
void ListUndoTest::anUndoReadingBackHoldsTheListAndCommandsWaitForIt() {
    SpillSession s;
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kOddMusic);
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    s.Dtb().Edits().SetSpillAbove(0);
    SelectRows(s, {{1, 3}, {5, 7}});
    QTest::keyClick(&TheList(s), Qt::Key_Delete);
    s.Dtb().Edits().WaitForWrites();
    QCOMPARE(s.Dtb().Edits().StepsInFiles(), std::size_t{1});

    Undo(s);
    QVERIFY(s.Dtb().Edits().ReadingBack());
    // Neither a drop, nor Delete, nor another undo changes the list the undo waits to change.
    Drop(s, "file:///refused\r\n");
    s.Select(0);
    QTest::keyClick(&TheList(s), Qt::Key_Delete);
    Undo(s);
    QCOMPARE(s.Listed(), (Entries{"/a", "/\x8D\x8Dx"}));
    Action(s.Dtb(), "mnuSave")->trigger();
    s.Dtb().Work().WaitForLoadAndSave();
    QCOMPARE(AppFolder::ReadEntries(music), kOddMusic);
    QCOMPARE(s.Listed(), kOddMusic);
    QVERIFY(!s.Dtb().Edits().ReadingBack());
}

void ListUndoTest::anUndoWhoseFileCannotBeReadChangesNothingAndSaysSo_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Entries>("edited");
    QTest::addColumn<bool>("clean"); // whether the list still is what the file holds
    QTest::newRow("Clear Database")
        << Edit([](Session& s) { ClearDatabase(s); }) << Entries{} << true;
    QTest::newRow("most removed") << Edit([](Session& s) {
        SelectRows(s, {{1, 3}, {5, 7}});
        QTest::keyClick(&TheList(s), Qt::Key_Delete);
    }) << Entries{"/a", "/\x8D\x8Dx"}
                                  << false;
}

// A step's file that lost its content (a disk error, the file cut short) must not put half the
// entries back: the list stays as the user sees it, the failure is said, and nothing is left to
// undo that no longer fits the list.
void ListUndoTest::anUndoWhoseFileCannotBeReadChangesNothingAndSaysSo() {
    QFETCH(Edit, edit);
    QFETCH(Entries, edited);
    QFETCH(bool, clean);
    SpillSession s;
    const QString music = s.folder.WriteDatabase(QStringLiteral("Databases/Music.dtb"), kOddMusic);
    s.OpenThroughMain(music);
    Activate(s.Dtb());
    ListUndo& undo = s.Dtb().Edits();
    undo.SetSpillAbove(0);
    edit(s);
    undo.WaitForWrites();
    QCOMPARE(undo.StepsInFiles(), std::size_t{1});
    QVERIFY(s.CutUndoFilesShort());

    const std::size_t boxes = s.platform.messageBox.Requests().size();
    Undo(s);
    QTRY_VERIFY(!undo.ReadingBack());
    QCOMPARE(s.Listed(), edited);
    QCOMPARE(s.platform.messageBox.Requests().size(), boxes + 1);
    QVERIFY(s.platform.messageBox.Requests().back().text.contains(QStringLiteral("undo file")));
    QVERIFY(!undo.UndoAction()->isEnabled());
    QCOMPARE(undo.IsClean(), clean); // a close keeps a list that differs from its file
    QCOMPARE(s.OpenFiles(), std::size_t{0});
    Undo(s);
    QCOMPARE(s.Listed(), edited);
}

QTEST_MAIN(ListUndoTest)
#include "ListUndoTest.moc"
