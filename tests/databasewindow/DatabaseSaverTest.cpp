/*
 * Checks that DatabaseSaver writes a list to disk byte for byte and reports the end of a save
 * once. A test fills a ChunkedEntries list, starts a save and then runs the event loop, calls Wait
 * or destroys the saver. During a large save the ListUse shared with the saver reads as saving,
 * and it is free again once the report has come; a small list is done before Start returns. The
 * folder listing is compared as well as the file's bytes, so stray files fail a test.
 */
#include "support/AppFolder.h"
#include "support/TestHelpers.h"

#include "core/EntryChunks.h"
#include "databasewindow/DatabaseSaver.h"

#include <QDir>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// The saver is given list and use when it is made, so both stand before it and are destroyed after
// it, even if the fixture ends during a save.
struct SaverFixture {
    AppFolder folder;
    ChunkedEntries list;
    ListUse use;
    std::unique_ptr<DatabaseSaver> saver = std::make_unique<DatabaseSaver>(list, use);
    int calls = 0;
    std::optional<Result<void>> last;

    explicit SaverFixture(const std::vector<std::string>& entries) {
        for (const std::string& entry : entries) {
            list.Append(entry);
        }
    }
    // The callback writes into this fixture through this, so the fixture must not be moved or end
    // while a report may still come.
    DatabaseSaver::Finished Recorder() {
        return [this](const Result<void>& result) {
            ++calls;
            last = result;
        };
    }
    // Every file in the folder: a temporary left behind would show here.
    [[nodiscard]] QStringList Files() const {
        // Sorted by name, so the result can be compared with a fixed list. Subfolders are not
        // entered or listed.
        return QDir(folder.FilePath(QString()))
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

} // namespace

class DatabaseSaverTest : public QObject {
    Q_OBJECT

private slots:
    void largeListIsWrittenByteForByteOffTheWindowsThread();
    void closingDuringASaveLetsItFinish();
    void failureIsReportedWhenTheSaveEnds();
    void waitEndsTheSaveAndReportsOnce();
    void smallListIsWrittenBeforeStartReturns_data();
    void smallListIsWrittenBeforeStartReturns();
};

void DatabaseSaverTest::largeListIsWrittenByteForByteOffTheWindowsThread() {
    const std::vector<std::string> entries = LargeEntries(300'000);
    SaverFixture f(entries);
    const QString path = f.folder.FilePath(QStringLiteral("Large.dtb"));
    // A file already stands at the target, so this save replaces one: its old entry must be gone
    // afterwards.
    AppFolder::WriteFile(path, AppFolder::DatabaseBytes({"/old"}));

    f.saver->Start(Bytes(path), f.Recorder());
    QVERIFY(f.saver->Running());
    QVERIFY(f.use.Saving()); // the list must not change under the save's thread
    // No event loop has run since Start, so a report by now would have been made inside Start.
    QCOMPARE(f.calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.calls, 1, 20'000);
    QVERIFY(!f.saver->Running());
    QVERIFY(f.use.Free());
    QVERIFY(f.last && *f.last);
    QVERIFY(AppFolder::ReadFile(path) == AppFolder::DatabaseBytes(entries));
    QCOMPARE(f.Files(), QStringList{QStringLiteral("Large.dtb")});
}

void DatabaseSaverTest::closingDuringASaveLetsItFinish() {
    const std::vector<std::string> entries = LargeEntries(300'000);
    SaverFixture f(entries);
    const QString path = f.folder.FilePath(QStringLiteral("Large.dtb"));
    f.saver->Start(Bytes(path), f.Recorder());
    QVERIFY(f.saver->Running());
    // The file is read on the next line with nothing to wait for it, so the destructor must not
    // return before the write is complete.
    f.saver.reset(); // as the window's end does
    QVERIFY(AppFolder::ReadFile(path) == AppFolder::DatabaseBytes(entries));
    QCOMPARE(f.Files(), QStringList{QStringLiteral("Large.dtb")});
    // Runs the event loop for a while, so that a report still queued would be delivered and
    // counted.
    QTest::qWait(50);
    QCOMPARE(f.calls, 0); // nobody is left to tell
}

void DatabaseSaverTest::failureIsReportedWhenTheSaveEnds() {
    SaverFixture f(LargeEntries(300'000));
    // The folder in this path is never made, so the save cannot succeed. The failure must come
    // through the same callback as a success.
    const QString path = f.folder.FilePath(QStringLiteral("No folder/Large.dtb"));
    f.saver->Start(Bytes(path), f.Recorder());
    QTRY_COMPARE_WITH_TIMEOUT(f.calls, 1, 20'000);
    // The first half tells that a report came, the second that it holds an error; Error() may be
    // read only then.
    QVERIFY(f.last && !*f.last);
    QCOMPARE(f.last->Error().path, Bytes(path));
    QVERIFY(f.Files().isEmpty());
}

void DatabaseSaverTest::waitEndsTheSaveAndReportsOnce() {
    const std::vector<std::string> entries = LargeEntries(300'000);
    SaverFixture f(entries);
    const QString path = f.folder.FilePath(QStringLiteral("Large.dtb"));
    f.saver->Start(Bytes(path), f.Recorder());
    // Blocks without an event loop, so the report counted below has to come from Wait itself. The
    // later qWait shows that it is not repeated.
    f.saver->Wait();
    QVERIFY(!f.saver->Running());
    QCOMPARE(f.calls, 1);
    QVERIFY(AppFolder::ReadFile(path) == AppFolder::DatabaseBytes(entries));
    QTest::qWait(50);
    QCOMPARE(f.calls, 1);
}

void DatabaseSaverTest::smallListIsWrittenBeforeStartReturns_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("into the folder") << "Small.dtb" << true;
    QTest::newRow("into a missing folder") << "none/Small.dtb" << false;
}

void DatabaseSaverTest::smallListIsWrittenBeforeStartReturns() {
    QFETCH(QString, name);
    QFETCH(bool, succeeds);
    const std::vector<std::string> entries = {"DATABASE", "/a", "/b c"};
    SaverFixture f(entries);
    const QString path = f.folder.FilePath(name);
    f.saver->Start(Bytes(path), f.Recorder());
    // Three entries are saved within Start, and a failure is reported just as early as a success.
    QVERIFY(!f.saver->Running());
    QCOMPARE(f.calls, 1);
    QCOMPARE(bool(*f.last), succeeds);
    if (succeeds) {
        QVERIFY(AppFolder::ReadFile(path) == AppFolder::DatabaseBytes(entries));
    }
}

QTEST_MAIN(DatabaseSaverTest)
#include "DatabaseSaverTest.moc"
