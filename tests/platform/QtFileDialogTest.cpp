/*
 * Drives QtFileDialog through the real widgets of a QFileDialog and checks both what the user sees
 * and what the caller gets back. The dialog tests set title, filter and folder, then make a
 * ModalDriver with a callback and only then call a Show method, which does not return until the
 * dialog is closed. The callback gets the open dialog, checks it and closes it by a button, a key
 * or reject(). The results are compared after Show returns, most often against the files of a
 * temporary DialogFolder. The tests reach the widgets by the object names Qt gives them, so they
 * need Qt's own dialog, which main() asks for.
 */
#include "support/ModalDriver.h"

#include "platform/QtFileDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// Each filter is a description, a bar and a pattern. The first and third differ only in the blank
// before the bracket, which must reach the screen unchanged.
const QString kF1 = QStringLiteral("All Databases (*.dtb)|*.dtb");
const QString kF2 = QStringLiteral("Alle Dateien (*.*)|*.*");
const QString kF3 = QStringLiteral("All Databases(*.dtb)|*.dtb");

// A folder with a database, a name without a dot and a name with another extension.
class DialogFolder {
public:
    // Opening for writing is what creates each file, empty. A failure ends the whole program
    // through qFatal, so no test runs on a half-filled folder.
    DialogFolder() {
        for (const char* name : {"a.dtb", "README", "notes.txt"}) {
            QFile file(dir_.filePath(QString::fromLatin1(name)));
            if (!file.open(QIODevice::WriteOnly)) {
                qFatal("cannot create a test file");
            }
        }
    }
    [[nodiscard]] QString Path() const { return dir_.path(); }
    // Joins the name to the folder without asking whether it exists, so it also serves for names
    // that are still to be chosen or made.
    [[nodiscard]] QString FilePath(const QString& name) const { return dir_.filePath(name); }

private:
    // Removes the folder and its content when the object goes, so a DialogFolder must outlive
    // every dialog that shows it.
    QTemporaryDir dir_;
};

// "fileTypeCombo" is the object name inside Qt's own dialog. Should it not be found, the marker
// text makes the caller's comparison fail with a readable message instead of reading through a
// null pointer.
QString FilterShown(QFileDialog& dialog) {
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    return combo == nullptr ? QStringLiteral("<no filter box>") : combo->currentText();
}

// A count is never negative, so -1 tells a missing box from an empty one.
int FilterCount(QFileDialog& dialog) {
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    return combo == nullptr ? -1 : combo->count();
}

// The file names the dialog's view lists for its current folder (folders left out).
QStringList ListedFiles(QFileDialog& dialog) {
    // Reads the rows from the view's model and not from the disk, so the result reflects the
    // dialog's name filter. The model fills in the background: a caller has to poll until the
    // expected names are there.
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (view == nullptr || view->model() == nullptr) {
        return {QStringLiteral("<no list view>")};
    }
    const QAbstractItemModel& model = *view->model();
    QStringList names;
    // Rows are counted below the view's root index, which stands for the folder shown; without it
    // the model would give its top level.
    for (int row = 0; row < model.rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model.index(row, 0, view->rootIndex());
        if (!QFileInfo(dialog.directory().filePath(index.data().toString())).isDir()) {
            names.append(index.data().toString());
        }
    }
    // Sorting makes the result independent of the view's order. It compares by character code, so
    // capitals come first: README, a.dtb, notes.txt. Expected lists have to be written in that
    // order.
    names.sort();
    return names;
}

// Canonical paths resolve symbolic links, so a temporary folder reached through a link still
// equals its real path. Both folders must exist, as the canonical path of a missing one is empty.
bool SameFolder(const QDir& a, const QString& b) {
    return a.canonicalPath() == QDir(b).canonicalPath();
}

// Types a name into the dialog's name box and presses its Open/Save button, as a user would.
void TypeAndAccept(QFileDialog& dialog, const QString& name) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // A failed check returns from this helper only, not from the callback that called it, and the
    // dialog is then not accepted here.
    QVERIFY(edit != nullptr);
    QVERIFY(buttons != nullptr);
    // Typed keys go in at the cursor, so a name already in the box would become part of the new
    // one.
    edit->clear();
    QTest::keyClicks(edit, name);
    // The button box holds Save or Open according to the dialog's kind, and button() gives null
    // for one it lacks.
    QPushButton* accept =
        buttons->button(dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                       : QDialogButtonBox::Open);
    QVERIFY(accept != nullptr);
    // click() does nothing on a disabled button and the dialog would stay open, so wait until the
    // dialog has taken in the typed name.
    QTRY_VERIFY_WITH_TIMEOUT(accept->isEnabled(), 5000);
    accept->click();
}

} // namespace

// Qt Test runs the private slots in the order declared. One with a partner ending in _data runs
// once for each row that the partner adds.
class QtFileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void nameFilterFor_data();
    void nameFilterFor();
    void openShowsTitleFilterFolderAndMatchingFiles_data();
    void openShowsTitleFilterFolderAndMatchingFiles();
    void saveReturnsTypedNameWithoutSuffix();
    void cancelKeepsEarlierChoice_data();
    void cancelKeepsEarlierChoice();
    void reuseShowsTheNewTextsAndKind();
    void textsPersistBetweenUses();
    void withoutInitialFolderStartsWhereTheUserLastWas();
    void openFilesTakesSeveralInTheOrderGiven_data();
    void openFilesTakesSeveralInTheOrderGiven();
    void suggestedNameFillsTheNameBoxOnce();
    void comesUpOverTheWindowInUse_data();
    void comesUpOverTheWindowInUse();
};

// The text before the bar is kept whole, its own brackets included, and the patterns follow in
// brackets of their own. Semicolons turn into blanks and *.* into *, so "Alles|*.dtb;*.*" gives
// "Alles (*.dtb *)". The change to * matters because *.* would match only names with a dot.
void QtFileDialogTest::nameFilterFor_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("databases") << kF1 << "All Databases (*.dtb) (*.dtb)";
    QTest::newRow("databases, no blank") << kF3 << "All Databases(*.dtb) (*.dtb)";
    QTest::newRow("every file") << kF2 << "Alle Dateien (*.*) (*)";
    QTest::newRow("several patterns") << "Bilder|*.png;*.jpg"
                                      << "Bilder (*.png *.jpg)";
    QTest::newRow("every file among several") << "Alles|*.dtb;*.*"
                                              << "Alles (*.dtb *)";
    // Without a bar the whole text is the description, and the pattern falls back to * for every
    // file.
    QTest::newRow("no pattern") << "Alles"
                                << "Alles (*)";
}

void QtFileDialogTest::nameFilterFor() {
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(QtFileDialog::NameFilterFor(filter), expected);
}

// "shown" is the description alone: the patterns that NameFilterFor adds in brackets must not
// appear in the box. "listed" follows the sort order of ListedFiles.
void QtFileDialogTest::openShowsTitleFilterFolderAndMatchingFiles_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("pick");
    QTest::newRow("F1") << kF1 << "All Databases (*.dtb)" << QStringList{"a.dtb"} << "a.dtb";
    QTest::newRow("F3") << kF3 << "All Databases(*.dtb)" << QStringList{"a.dtb"} << "a.dtb";
    // README has no dot, so it is listed only if *.* has become *. Picking it shows that such a
    // name can also be chosen.
    QTest::newRow("F2 lists names without a dot")
        << kF2 << "Alle Dateien (*.*)" << QStringList{"README", "a.dtb", "notes.txt"} << "README";
}

void QtFileDialogTest::openShowsTitleFilterFolderAndMatchingFiles() {
    QFETCH(QString, filter);
    QFETCH(QString, shown);
    QFETCH(QStringList, listed);
    QFETCH(QString, pick);
    DialogFolder folder;
    QtFileDialog cd(nullptr);
    cd.SetTitle(QStringLiteral("Open Database ..."));
    cd.SetFilter(filter);
    cd.SetInitialFolder(folder.Path());

    // The driver has to exist before ShowOpen, which blocks until the dialog closes. The callback
    // captures by reference, which holds because the locals live on until after that call.
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        // A failed comparison returns from the callback at once, so TypeAndAccept at its end is
        // not reached.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Open Database ..."));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(FilterShown(dialog), shown);
        QCOMPARE(FilterCount(dialog), 1);
        QVERIFY2(SameFolder(dialog.directory(), folder.Path()),
                 qPrintable(dialog.directory().path()));
        // Polls for up to five seconds, since the folder's content arrives after the dialog is up.
        QTRY_COMPARE_WITH_TIMEOUT(ListedFiles(dialog), listed, 5000);
        TypeAndAccept(dialog, pick);
    });
    // The result is kept and checked after the driver's state, so a dialog that was not driven
    // fails as that and not as a refused choice.
    const bool chosen = cd.ShowOpen();

    QVERIFY(driver.Acted());
    QVERIFY(!driver.LeftOpen());
    QVERIFY(chosen);
    // FileName is the full path, FileTitle the bare name: for README the folder's path with
    // /README, and README.
    QCOMPARE(cd.FileName(), folder.FilePath(pick));
    QCOMPARE(cd.FileTitle(), pick);
}

void QtFileDialogTest::saveReturnsTypedNameWithoutSuffix() {
    DialogFolder folder;
    QtFileDialog cd2(nullptr);
    cd2.SetTitle(QStringLiteral("Save Database as ..."));
    cd2.SetFilter(kF3);
    cd2.SetInitialFolder(folder.Path());

    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Save Database as ..."));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(FilterShown(dialog), QStringLiteral("All Databases(*.dtb)"));
        QVERIFY(SameFolder(dialog.directory(), folder.Path()));
        // "Music" has no extension and is not in the folder, so the dialog accepts it without
        // asking about a file to replace.
        TypeAndAccept(dialog, QStringLiteral("Music"));
    });
    const bool chosen = cd2.ShowSave();

    QVERIFY(driver.Acted());
    QVERIFY(!driver.LeftOpen());
    QVERIFY(chosen);
    // The filter is *.dtb, yet the path must end in plain "Music": no extension is added to what
    // the user typed.
    QCOMPARE(cd2.FileName(), folder.FilePath(QStringLiteral("Music")));
    QCOMPARE(cd2.FileTitle(), QStringLiteral("Music"));
    // Choosing a name writes nothing; the caller does that.
    QVERIFY(!QFile::exists(folder.FilePath(QStringLiteral("Music"))));
}

void QtFileDialogTest::cancelKeepsEarlierChoice_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape key") << true;
}

// Uses one object three times: a cancel before any choice leaves both names empty, then a.dtb is
// chosen, then a cancelled Save must leave a.dtb in place.
void QtFileDialogTest::cancelKeepsEarlierChoice() {
    QFETCH(bool, byEscape);
    DialogFolder folder;
    QtFileDialog cd(nullptr);
    cd.SetTitle(QStringLiteral("Open Database ..."));
    cd.SetFilter(kF1);
    cd.SetInitialFolder(folder.Path());
    const auto cancel = [byEscape](QFileDialog& dialog) {
        if (byEscape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return;
        }
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(buttons != nullptr && buttons->button(QDialogButtonBox::Cancel) != nullptr);
        buttons->button(QDialogButtonBox::Cancel)->click();
    };

    {
        // Each use has its own scope, so its driver is gone before the next one is made.
        ModalDriver<QFileDialog> driver(cancel);
        QVERIFY(!cd.ShowOpen());
        QVERIFY(driver.Acted());
        QVERIFY(!driver.LeftOpen());
        QCOMPARE(cd.FileName(), QString());
        QCOMPARE(cd.FileTitle(), QString());
    }
    {
        ModalDriver<QFileDialog> driver(
            [](QFileDialog& dialog) { TypeAndAccept(dialog, QStringLiteral("a.dtb")); });
        QVERIFY(cd.ShowOpen());
        QVERIFY(driver.Acted());
    }
    {
        // Cancels a Save after an Open on purpose: the earlier choice has to survive a change of
        // kind as well.
        ModalDriver<QFileDialog> driver(cancel);
        QVERIFY(!cd.ShowSave());
        QVERIFY(driver.Acted());
        QVERIFY(!driver.LeftOpen());
    }
    QCOMPARE(cd.FileName(), folder.FilePath(QStringLiteral("a.dtb")));
    QCOMPARE(cd.FileTitle(), QStringLiteral("a.dtb"));
}

// One QFileDialog serves every use of CD2: after a Save Database as ..., Add file ... must show
// its own title, filter and kind, not what the last use left behind.
void QtFileDialogTest::reuseShowsTheNewTextsAndKind() {
    DialogFolder folder;
    QtFileDialog cd2(nullptr);
    cd2.SetTitle(QStringLiteral("Save Database as ..."));
    cd2.SetFilter(kF3);
    cd2.SetInitialFolder(folder.Path());
    {
        // Saved.dtb is only chosen, never written. That avoids a question about replacing it and
        // keeps it out of the file list checked below.
        ModalDriver<QFileDialog> driver(
            [](QFileDialog& dialog) { TypeAndAccept(dialog, QStringLiteral("Saved.dtb")); });
        QVERIFY(cd2.ShowSave());
        QVERIFY(driver.Acted());
    }

    // Only title and filter are set anew. The initial folder is left alone and must still hold,
    // which the callback checks.
    cd2.SetTitle(QStringLiteral("Datei hinzufügen ..."));
    cd2.SetFilter(kF2);
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Datei hinzufügen ..."));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
        // Saving has to accept names that do not exist yet; that mode must not carry over into
        // opening.
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(FilterShown(dialog), QStringLiteral("Alle Dateien (*.*)"));
        // One entry means that the filter of the Save was replaced and not added to.
        QCOMPARE(FilterCount(dialog), 1);
        QVERIFY(SameFolder(dialog.directory(), folder.Path()));
        QTRY_COMPARE_WITH_TIMEOUT(ListedFiles(dialog),
                                  (QStringList{"README", "a.dtb", "notes.txt"}), 5000);
        TypeAndAccept(dialog, QStringLiteral("README"));
    });
    QVERIFY(cd2.ShowOpen());
    QVERIFY(driver.Acted());
    QVERIFY(!driver.LeftOpen());
    QCOMPARE(cd2.FileName(), folder.FilePath(QStringLiteral("README")));
    QCOMPARE(cd2.FileTitle(), QStringLiteral("README"));
}

void QtFileDialogTest::textsPersistBetweenUses() {
    DialogFolder folder;
    QtFileDialog cd(nullptr);
    cd.SetTitle(QStringLiteral("Delete Database ..."));
    cd.SetFilter(kF1);
    cd.SetInitialFolder(folder.Path());
    // Nothing is set between the two passes, so the second one fails if showing the dialog used up
    // the title, filter or folder.
    for (int use = 0; use < 2; ++use) {
        ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Delete Database ..."));
            QCOMPARE(FilterShown(dialog), QStringLiteral("All Databases (*.dtb)"));
            QVERIFY(SameFolder(dialog.directory(), folder.Path()));
            TypeAndAccept(dialog, QStringLiteral("a.dtb"));
        });
        QVERIFY(cd.ShowOpen());
        QVERIFY(driver.Acted());
        QVERIFY(!driver.LeftOpen());
    }
    // The getters give back the texts as they were set: Filter() still has its bar and is not the
    // form made for Qt.
    QCOMPARE(cd.Title(), QStringLiteral("Delete Database ..."));
    QCOMPARE(cd.Filter(), kF1);
    QCOMPARE(cd.InitialFolder(), folder.Path());
    QCOMPARE(cd.FileName(), folder.FilePath(QStringLiteral("a.dtb")));
}

// Add file ... sets no initial folder: the dialog opens where the user browsed to last time.
void QtFileDialogTest::withoutInitialFolderStartsWhereTheUserLastWas() {
    DialogFolder folder;
    const QString sub = folder.FilePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(sub));
    // The unnamed QFile creates an empty x.mp3 and closes it again at the end of the statement.
    QVERIFY(QFile(sub + QStringLiteral("/x.mp3")).open(QIODevice::WriteOnly));
    QtFileDialog cd2(nullptr);
    cd2.SetTitle(QStringLiteral("Datei hinzufügen ..."));
    cd2.SetFilter(kF2);
    {
        ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
            // Stands for the user browsing to the subfolder. The bare name typed next is then
            // resolved there, so x.mp3 gives the path through sub.
            dialog.setDirectory(sub);
            TypeAndAccept(dialog, QStringLiteral("x.mp3"));
        });
        QVERIFY(cd2.ShowOpen());
        QVERIFY(driver.Acted());
        QCOMPARE(cd2.FileName(), sub + QStringLiteral("/x.mp3"));
    }
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        // No initial folder was ever set on this object, so the subfolder can only come from the
        // use before.
        QVERIFY2(SameFolder(dialog.directory(), sub), qPrintable(dialog.directory().path()));
        dialog.reject();
    });
    QVERIFY(!cd2.ShowOpen());
    QVERIFY(driver.Acted());
    QVERIFY(!driver.LeftOpen());
    QCOMPARE(cd2.FileName(), sub + QStringLiteral("/x.mp3"));
}

void QtFileDialogTest::openFilesTakesSeveralInTheOrderGiven_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("chosen");
    // README would come first if sorted, so this row fails should the names be returned in any
    // order but the one typed.
    QTest::newRow("two") << R"("notes.txt" "README")" << QStringList{"notes.txt", "README"};
    QTest::newRow("one, as Open File gives it") << "a.dtb" << QStringList{"a.dtb"};
}

void QtFileDialogTest::openFilesTakesSeveralInTheOrderGiven() {
    QFETCH(QString, typed);
    QFETCH(QStringList, chosen);
    DialogFolder folder;
    QtFileDialog cd2(nullptr);
    cd2.SetTitle(QStringLiteral("Datei hinzufügen ..."));
    cd2.SetFilter(kF2);
    cd2.SetInitialFolder(folder.Path());

    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Datei hinzufügen ..."));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
        // ExistingFiles, in the plural, is what lets the dialog take more than one name; ShowOpen
        // is expected to use ExistingFile.
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(FilterShown(dialog), QStringLiteral("Alle Dateien (*.*)"));
        QVERIFY(SameFolder(dialog.directory(), folder.Path()));
        // The name box in the form the dialog itself writes for several selected files; typed
        // key by key, the quotes would set off its completer.
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(edit != nullptr && buttons != nullptr);
        edit->setText(typed);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        QVERIFY(open != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(open->isEnabled(), 5000);
        open->click();
    });
    QVERIFY(cd2.ShowOpenFiles());
    QVERIFY(driver.Acted());
    QVERIFY(!driver.LeftOpen());

    QStringList expected;
    for (const QString& name : chosen) {
        expected << folder.FilePath(name);
    }
    QCOMPARE(cd2.FileNames(), expected);
    // After a choice of several, the getters for a single file give the first one: notes.txt in
    // the row with two names.
    QCOMPARE(cd2.FileName(), expected.constFirst());
    QCOMPARE(cd2.FileTitle(), chosen.constFirst());
}

// The name is a suggestion for one dialog: the next use shows an empty name box again.
void QtFileDialogTest::suggestedNameFillsTheNameBoxOnce() {
    DialogFolder folder;
    QtFileDialog cd2(nullptr);
    cd2.SetTitle(QStringLiteral("Save Database as ..."));
    cd2.SetFilter(kF3);
    cd2.SetInitialFolder(folder.Path());
    // A name not there yet: for an existing one Qt would first ask whether to replace it.
    cd2.SuggestFileName(QStringLiteral("Music.dtb"));
    // The marker matters most for the second use, where an empty box is expected: a missing box
    // must not pass for an empty one.
    const auto nameBox = [](QFileDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        return edit == nullptr ? QStringLiteral("<no name box>") : edit->text();
    };
    {
        ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
            QVERIFY(SameFolder(dialog.directory(), folder.Path()));
            QCOMPARE(nameBox(dialog), QStringLiteral("Music.dtb"));
            // Return in the name box accepts the suggestion as it stands, with nothing typed.
            QTest::keyClick(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")),
                            Qt::Key_Return);
        });
        QVERIFY(cd2.ShowSave());
        QVERIFY(driver.Acted());
        QVERIFY(!driver.LeftOpen());
        QCOMPARE(cd2.FileName(), folder.FilePath(QStringLiteral("Music.dtb")));
    }
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        QCOMPARE(nameBox(dialog), QString());
        dialog.reject();
    });
    QVERIFY(!cd2.ShowSave());
    QVERIFY(driver.Acted());
}

// Qt centres a dialog over its parent on X11, and a window manager or compositor over its
// transient parent; a hidden parent, never shown, puts the dialog in a corner of the screen.
void QtFileDialogTest::comesUpOverTheWindowInUse_data() {
    QTest::addColumn<bool>("ownerShown");
    QTest::addColumn<bool>("askingGiven");
    QTest::addColumn<QString>("expected");
    // The rows set an order of choice: the window passed to ShowOpen, else the owner if it is
    // shown, else another window that is shown.
    QTest::newRow("its own window, shown") << true << false << "owner";
    QTest::newRow("asked for in another window") << false << true << "asking";
    QTest::newRow("its own window hidden, another shown") << false << false << "asking";
}

void QtFileDialogTest::comesUpOverTheWindowInUse() {
    QFETCH(bool, ownerShown);
    QFETCH(bool, askingGiven);
    QFETCH(QString, expected);
    QWidget owner;
    QWidget asking;
    owner.setWindowTitle(QStringLiteral("owner"));
    asking.setWindowTitle(QStringLiteral("asking"));
    // Exactly one of the two windows is ever shown: the owner in the first row, the asking one in
    // the others.
    QWidget& shown = ownerShown ? owner : asking;
    // Away from the middle of the screen, where a dialog without a parent would stand too.
    shown.setGeometry(150, 120, 445, 280);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    QtFileDialog cd(&owner);
    cd.Prepare(QStringLiteral("Open Database ..."), kF1, QDir::tempPath());

    // Filled in while the dialog is up and compared after it has closed. If the callback does not
    // run, the titles stay empty and the comparisons fail.
    QString parent;
    QString transientParent;
    QPoint centre;
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        // The widget parent and the transient parent of the native window are separate links, so
        // both are read. The window handle is null for a widget without a native window.
        parent = dialog.parentWidget() ? dialog.parentWidget()->windowTitle() : QString();
        const QWindow* transient =
            dialog.windowHandle() ? dialog.windowHandle()->transientParent() : nullptr;
        transientParent = transient ? transient->title() : QString();
        // geometry() leaves out the window frame. For 445 by 280 at 150,120 the centre is 372,259.
        // The check below adds both offsets, so one pixel off each way passes and three in all
        // fail.
        centre = dialog.geometry().center();
        dialog.reject();
    });
    (void)cd.ShowOpen(askingGiven ? &asking : nullptr);

    QVERIFY(driver.Acted());
    QCOMPARE(parent, expected);
    QCOMPARE(transientParent, expected);
    // Client area centred on client area, to a pixel of rounding.
    QVERIFY2((centre - shown.geometry().center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

int main(int argc, char* argv[]) {
    // The widget dialog, not a desktop one: only its widgets can be driven.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    // Made after the QApplication, which must exist before any widget. qExec's result becomes the
    // exit code, zero when every test passes.
    QtFileDialogTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "QtFileDialogTest.moc"
