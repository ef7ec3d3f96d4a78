/*
 * Runs DatabaseLoader against a real EntryListModel and window, and checks when entries arrive as
 * well as which ones. A test writes a database file, calls Start with a recording callback and
 * then runs the event loop, calls Wait or destroys the loader. A large file must still be loading
 * when Start returns, while a small or unreadable one must have been reported by then. The list
 * begins with one entry of its own, so loaded entries are expected from row 1 on, and the count of
 * callbacks shows whether an end was reported twice or not at all.
 */
#include "support/AppFolder.h"
#include "support/TestHelpers.h"

#include "databasewindow/DatabaseLoader.h"
#include "databasewindow/EntryListModel.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

struct Finishes {
    int calls = 0;
    // Two layers: the optional tells whether a report came, the Result inside it whether the load
    // succeeded. That is why the entry count is read as **f.finishes.last.
    std::optional<Result<std::size_t>> last;

    // The callback captures this, so the Finishes object must stay in place for as long as the
    // loader may call it. Callbacks from several calls of Recorder share one counter, so a second
    // load brings calls to 2.
    DatabaseLoader::Finished Recorder() {
        return [this](const Result<std::size_t>& result) {
            ++calls;
            last = result;
        };
    }
};

// The loader as the window has it: over a list holding the placeholder entry.
struct LoaderFixture {
    AppFolder folder;
    QWidget window;
    EntryListModel model;
    // Built from model and window, so it stands after them: members are constructed in this order
    // and destroyed in reverse. The unique_ptr lets a test end the loader early with reset().
    std::unique_ptr<DatabaseLoader> loader = std::make_unique<DatabaseLoader>(model, window);
    Finishes finishes;

    LoaderFixture() { model.Append("DATABASE"); }
};

} // namespace

class DatabaseLoaderTest : public QObject {
    Q_OBJECT

private slots:
    void largeFileArrivesInOrderInChunksAfterStartReturns();
    void waitEndsWithEveryEntryAndFinishesOnce();
    void droppedWhileRunningAppendsNothingMore();
    // Not a test itself: Qt Test runs it to fill the table, then runs the slot of the same name
    // once per row.
    void smallOrUnreadableFileIsDoneBeforeStartReturns_data();
    void smallOrUnreadableFileIsDoneBeforeStartReturns();
};

void DatabaseLoaderTest::largeFileArrivesInOrderInChunksAfterStartReturns() {
    LoaderFixture f;
    const std::vector<std::string> entries = LargeEntries(300'000);
    std::vector<std::string> lines = entries;
    // Blank lines are skipped here as in every load.
    lines.insert(lines.begin() + 1000, "");
    // A line of spaces counts as blank too. The file has two lines more than entries, yet the
    // reported count must equal entries.size().
    lines.insert(lines.begin() + 200'000, "   ");
    const QString path = f.folder.WriteDatabase(QStringLiteral("Large.dtb"), lines);
    // Connected after the fixture has added its placeholder, so the spy sees the load's insertions
    // alone and the first must start at row 1.
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);

    f.loader->Start(Bytes(path), f.finishes.Recorder());
    // Nothing is read on this thread: the window can paint the placeholder at once.
    QVERIFY(f.loader->Running());
    QCOMPARE(f.model.Count(), std::size_t{1});
    auto* progress = f.window.findChild<QProgressDialog*>();
    QVERIFY(progress != nullptr);
    QVERIFY2(progress->findChild<QPushButton*>() == nullptr, "a load must offer no Cancel");

    // Polling with this macro keeps the event loop running, which a plain check of calls would not
    // do.
    QTRY_COMPARE_WITH_TIMEOUT(f.finishes.calls, 1, 20'000);
    QVERIFY(!f.loader->Running());
    QVERIFY(f.finishes.last && *f.finishes.last);
    QCOMPARE(**f.finishes.last, entries.size());
    std::vector<std::string> expected = {"DATABASE"};
    expected.insert(expected.end(), entries.begin(), entries.end());
    QVERIFY(EntriesOf(f.model) == expected);
    QVERIFY(!progress->isVisible());

    // One insertion per chunk, each right after the one before.
    QVERIFY2(inserted.count() >= 3, qPrintable(QString::number(inserted.count())));
    // rowsInserted carries the parent, the first and the last row. If a chunk fills rows 1 to
    // 5000, next becomes 5001 and the following chunk must start there, so a gap or an overlap
    // fails.
    int next = 1;
    for (const QList<QVariant>& insertion : inserted) {
        QCOMPARE(insertion.at(1).toInt(), next);
        // A last row more than 1000 above the first means at least 1002 rows, for the final chunk
        // as well.
        QVERIFY(insertion.at(2).toInt() > insertion.at(1).toInt() + 1000);
        next = insertion.at(2).toInt() + 1;
    }
    QCOMPARE(next, f.model.rowCount());
}

void DatabaseLoaderTest::waitEndsWithEveryEntryAndFinishesOnce() {
    LoaderFixture f;
    const std::vector<std::string> entries = LargeEntries(200'000);
    const QString path = f.folder.WriteDatabase(QStringLiteral("Large.dtb"), entries);

    f.loader->Start(Bytes(path), f.finishes.Recorder());
    // No event loop runs between Start and the checks below, so Wait itself has to bring in the
    // remaining entries and make the report.
    f.loader->Wait();
    QVERIFY(!f.loader->Running());
    QCOMPARE(f.finishes.calls, 1);
    QCOMPARE(f.model.Count(), entries.size() + 1);

    // What the worker posted before the wait must not deliver anything twice.
    QTest::qWait(100);
    QCOMPARE(f.finishes.calls, 1);
    QCOMPARE(f.model.Count(), entries.size() + 1);

    // The next load appends after the first, and ends once too.
    f.loader->Start(Bytes(path), f.finishes.Recorder());
    QTRY_COMPARE_WITH_TIMEOUT(f.finishes.calls, 2, 20'000);
    std::vector<std::string> expected = {"DATABASE"};
    expected.insert(expected.end(), entries.begin(), entries.end());
    expected.insert(expected.end(), entries.begin(), entries.end());
    QVERIFY(EntriesOf(f.model) == expected);
    f.loader->Wait(); // with none running, at once
    QCOMPARE(f.finishes.calls, 2);
}

void DatabaseLoaderTest::droppedWhileRunningAppendsNothingMore() {
    LoaderFixture f;
    const QString path = f.folder.WriteDatabase(QStringLiteral("Large.dtb"), LargeEntries(600'000));
    f.loader->Start(Bytes(path), f.finishes.Recorder());
    QVERIFY(f.loader->Running());
    f.loader.reset();
    // Counted after the destructor has returned, so chunks delivered before that are allowed. Only
    // growth during the wait that follows would fail.
    const std::size_t kept = f.model.Count();
    QTest::qWait(100);
    QCOMPARE(f.model.Count(), kept);
    QCOMPARE(f.finishes.calls, 0);
}

void DatabaseLoaderTest::smallOrUnreadableFileIsDoneBeforeStartReturns_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("small database") << "Small.dtb" << true << true;
    QTest::newRow("missing file") << "Missing.dtb" << false << false;
    QTest::newRow("a folder") << "Databases" << false << false;
}

void DatabaseLoaderTest::smallOrUnreadableFileIsDoneBeforeStartReturns() {
    QFETCH(QString, name);
    QFETCH(bool, write);
    QFETCH(bool, succeeds);
    LoaderFixture f;
    QVERIFY(QDir().mkpath(f.folder.DatabasesPath()));
    const std::vector<std::string> entries = {"/a", "/b c", "/d"};
    const QString path = write ? f.folder.WriteDatabase(name, entries) : f.folder.FilePath(name);

    f.loader->Start(Bytes(path), f.finishes.Recorder());
    QVERIFY(!f.loader->Running());
    QCOMPARE(f.finishes.calls, 1);
    // Reading the optional is sound here because the check of calls above leaves the function on
    // failure, and a call sets last.
    QCOMPARE(bool(*f.finishes.last), succeeds);
    std::vector<std::string> expected = {"DATABASE"};
    if (succeeds) {
        expected.insert(expected.end(), entries.begin(), entries.end());
    } else {
        QCOMPARE(f.finishes.last->Error().path, Bytes(path));
    }
    QVERIFY(EntriesOf(f.model) == expected);
}

QTEST_MAIN(DatabaseLoaderTest)
#include "DatabaseLoaderTest.moc"
