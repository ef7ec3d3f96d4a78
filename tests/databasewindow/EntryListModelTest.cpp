/*
 * Checks the list model behind the database window: appending, loading, removing and clearing
 * entries, how an entry's bytes become the text of a row, and which changes a hold on the list
 * lets through. The tests drive an EntryListModel directly and compare its rows with the entries
 * put in. Database files are written through an AppFolder and read back with LoadDatabase, which
 * appends to the rows already there. The changes under a hold run in a child process, since a
 * forbidden one ends the program that makes it.
 */
#include "support/AppFolder.h"
#include "support/ChildProcess.h"
#include "support/TestHelpers.h"

#include "core/Database.h"
#include "databasewindow/EntryListModel.h"
#include "platform/EntryText.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// Pads the number with zeros to seven digits, so 42 gives "track 0000042.mp3". The number may have
// at most seven characters: the subtraction is unsigned and would wrap round for a longer one.
std::string TrackName(int i) {
    std::string number = std::to_string(i);
    return "/home/ann/Music/track " + std::string(7 - number.size(), '0') + number + ".mp3";
}

using Change = std::function<void(EntryListModel&)>;

} // namespace

// QFETCH and addColumn carry values through Qt's metatype system, which has to know both types.
// The macro specialises a Qt template, so it stands at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(ListUse::Kind)

class EntryListModelTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests; a slot ending in _data is not a test but fills the
    // table for the slot it is named after, which then runs once for each row.
    void behavesAsAModelThroughAppendClearAndLoad();
    void displayText_data();
    void displayText();
    void longEntryShowsItsStartWithoutSplittingACharacter_data();
    void longEntryShowsItsStartWithoutSplittingACharacter();
    void millionEntriesLoad();
    void changesTheHoldsForbidEndTheProgram_data();
    void changesTheHoldsForbidEndTheProgram();
};

// The tester listens to the model's signals for the whole test and reports a broken model rule as
// a test failure, so the steps below check the signals as well as the rows.
void EntryListModelTest::behavesAsAModelThroughAppendClearAndLoad() {
    AppFolder folder;
    const QString path = folder.WriteDatabase(QStringLiteral("Small.dtb"), {"/a", "/b c", "/d"});
    EntryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 0);
    model.Append("DATABASE");
    model.Append("/x");
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("/x"));

    const auto loaded = LoadDatabase(Bytes(path), model);
    QVERIFY(loaded);
    // The result counts the entries read from the file alone, 3, while the model now has 2 + 3 = 5
    // rows.
    QCOMPARE(*loaded, std::size_t{3});
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("/b c"));
    QCOMPARE(model.index(4, 0).data().toString(), QStringLiteral("/d"));

    // A failed load leaves the rows there were and still closes its bracket.
    const auto failed = LoadDatabase(Bytes(folder.FilePath(QStringLiteral("none.dtb"))), model);
    QVERIFY(!failed);
    QCOMPARE(model.rowCount(), 5);
    model.Append("/after");
    QCOMPARE(model.rowCount(), 6);

    // Removal, first and last and in the middle, with the tester watching the signals; rows
    // that do not exist are refused without a change.
    model.removeRow(0);
    // Six rows stand before the removals: DATABASE, /x, /a, /b c, /d, /after. Taking the first and
    // the last leaves /x, /a, /b c, /d, and RemoveAt(1) then takes /a.
    model.removeRow(model.rowCount() - 1);
    model.RemoveAt(1);
    QCOMPARE(EntriesOf(model), (std::vector<std::string>{"/x", "/b c", "/d"}));
    // With three rows left, row 3 is one past the end, rows 2 and 3 overrun it by one, and a valid
    // parent has no children in a flat list.
    QVERIFY(!model.removeRow(3));
    QVERIFY(!model.removeRows(2, 2));
    QVERIFY(!model.removeRows(0, 1, model.index(0, 0)));
    model.AppendEntries({"/y", "/z"});
    QCOMPARE(EntriesOf(model), (std::vector<std::string>{"/x", "/b c", "/d", "/y", "/z"}));

    model.Clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.Count(), std::size_t{0});
    QVERIFY(LoadDatabase(Bytes(path), model));
    QCOMPARE(model.rowCount(), 3);
    // A row has no children, so a valid parent gives 0 and not the length of the list.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QVERIFY(!model.index(0, 0).data(Qt::EditRole).isValid());
    QVERIFY(!model.index(3, 0).isValid());
}

void EntryListModelTest::displayText_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("/home/ann/a b.txt")
                           << QStringLiteral("/home/ann/a b.txt");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("UTF-8") << QByteArray("/m/Grüße café.mp3")
                           << QStringLiteral("/m/Grüße café.mp3");
    QTest::newRow("UTF-8 outside the BMP")
        << QByteArray("/m/\xf0\x9f\x8e\xb5.mp3") << QStringLiteral("/m/\U0001F3B5.mp3");
    QTest::newRow("Windows-1252 euro") << QByteArray("\x80") << QStringLiteral("€");
    QTest::newRow("Windows-1252 e acute") << QByteArray("caf\xe9") << QStringLiteral("café");
    QTest::newRow("Windows-1252 0x80..0x9F")
        << QByteArray("\x84\x85\x8a\x93\x94\x96\x99\x9f") << QStringLiteral("„…Š“”–™Ÿ");
    QTest::newRow("unassigned Windows-1252 code")
        << QByteArray("a\x81z") << (QStringLiteral("a") + QChar(0x81) + QStringLiteral("z"));
    // The first two bytes alone would be a valid é, but the last one starts a sequence that never
    // continues. One invalid byte decides for the whole entry, so three bytes give three
    // characters.
    QTest::newRow("valid UTF-8 beside an invalid byte read whole as Windows-1252")
        << QByteArray("\xc3\xa9\xe9") << QStringLiteral("Ã©é");
    QTest::newRow("cut-off UTF-8 sequence") << QByteArray("x\xe2\x82") << QStringLiteral("xâ‚");
    // These two bytes would spell a slash in more bytes than it needs. UTF-8 forbids that form, so
    // the entry counts as invalid and is read byte by byte.
    QTest::newRow("overlong UTF-8") << QByteArray("\xc0\xaf") << QStringLiteral("À¯");
}

void EntryListModelTest::displayText() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, shown);
    const std::string bytes = entry.toStdString();

    // The conversion is checked by itself first and then through the model, so a failure tells
    // which of the two is at fault.
    QCOMPARE(DisplayText(bytes), shown);

    EntryListModel model;
    model.Append(bytes);
    QCOMPARE(model.index(0, 0).data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(std::string(model.EntryAt(0)), bytes); // the bytes stay as they were
}

// A row shows at most the first 4096 bytes of an entry, then an ellipsis. The cut must fall
// before a UTF-8 sequence, never inside one, or the whole row would read as Windows-1252.
void EntryListModelTest::longEntryShowsItsStartWithoutSplittingACharacter_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("shown");
    const auto a = [](int n) { return QByteArray(n, 'a'); };
    const QString more(QChar(0x2026));
    QTest::newRow("4096 bytes show whole") << a(4096) << QString(a(4096));
    QTest::newRow("4097 bytes") << a(4097) << QString(a(4096)) + more;
    // The character takes bytes 4096 and 4097, so the cut moves back to 4095. The closing z is no
    // hexadecimal digit and so ends the escape before it; a letter from a to f would be read as
    // part of it.
    QTest::newRow("two-byte character across the limit")
        << a(4095) + "\xc3\xa9z" << QString(a(4095)) + more;
    // 4094 + 2 = 4096, so the character just fits and only the z is cut off.
    QTest::newRow("two-byte character ending at the limit")
        << a(4094) + "\xc3\xa9z" << QString(a(4094)) + QStringLiteral("é") + more;
    QTest::newRow("three-byte character across the limit")
        << a(4094) + "\xe2\x82\xacz" << QString(a(4094)) + more;
    // Three of the four bytes lie inside the limit, the furthest the cut has to move back: from
    // 4096 to 4093.
    QTest::newRow("four-byte character across the limit")
        << a(4093) + "\xf0\x9f\x8e\xb5z" << QString(a(4093)) + more;
    QTest::newRow("four-byte character starting at the limit")
        << a(4096) + "\xf0\x9f\x8e\xb5" << QString(a(4096)) + more;
    // 0xE9 is no UTF-8 continuation byte, so the cut has no reason to move back, and 4096 bytes
    // give 4096 characters.
    QTest::newRow("Windows-1252 text")
        << QByteArray(5000, '\xe9') << QString(4096, QChar(0xE9)) + more;
}

void EntryListModelTest::longEntryShowsItsStartWithoutSplittingACharacter() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, shown);
    EntryListModel model;
    model.Append(entry.toStdString());

    QCOMPARE(model.index(0, 0).data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(std::string(model.EntryAt(0)), entry.toStdString());
}

// Correctness at size, not speed (the timing lives in the benchmarks).
void EntryListModelTest::millionEntriesLoad() {
    constexpr int kEntries = 1'000'000;
    AppFolder folder;
    std::vector<std::string> entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        entries.push_back(TrackName(i));
    }
    const QString path = folder.WriteDatabase(QStringLiteral("Big.dtb"), entries);
    // Frees the strings before the model loads its own million; the checks below compute the names
    // they expect from TrackName again.
    entries.clear();
    EntryListModel model;
    model.Append("DATABASE");

    const auto loaded = LoadDatabase(Bytes(path), model);

    QVERIFY(loaded);
    QCOMPARE(*loaded, std::size_t{kEntries});
    // Row 0 holds the entry appended first, so the file's entry i stands in row i + 1: row 500,000
    // shows track 499,999.
    QCOMPARE(model.rowCount(), kEntries + 1);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("DATABASE"));
    QCOMPARE(std::string(model.EntryAt(1)), TrackName(0));
    QCOMPARE(std::string(model.EntryAt(500'000)), TrackName(499'999));
    QCOMPARE(model.index(kEntries, 0).data().toString(),
             QString::fromStdString(TrackName(kEntries - 1)));
    QVERIFY(!model.index(kEntries + 1, 0).isValid());
}

// The list's rule is checked in the builds the tests run in: a change that a hold forbids ends
// the program there and then, in a child process here.
void EntryListModelTest::changesTheHoldsForbidEndTheProgram_data() {
    QTest::addColumn<ListUse::Kind>("held");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("allowed");
    const Change append = [](EntryListModel& m) { m.Append("/new"); };
    const Change chunk = [](EntryListModel& m) {
        EntryChunk added;
        added.Append("/chunk");
        m.AppendChunk(std::move(added));
    };
    using Kind = ListUse::Kind;
    QTest::newRow("Append during a save") << Kind::Save << append << false;
    QTest::newRow("Append during a search") << Kind::Search << append << false;
    QTest::newRow("Append during a load") << Kind::Load << append << false;
    // A table value must have exactly its column's type, and a lambda has a type of its own, hence
    // the explicit Change.
    QTest::newRow("a list of entries during a save") << Kind::Save << Change([](EntryListModel& m) {
        m.AppendEntries({"/a", "/b"});
    }) << false;
    QTest::newRow("RemoveAt during a load")
        << Kind::Load << Change([](EntryListModel& m) { m.RemoveAt(0); }) << false;
    QTest::newRow("Clear during a search")
        << Kind::Search << Change([](EntryListModel& m) { m.Clear(); }) << false;
    QTest::newRow("an undone removal during a save")
        << Kind::Save << Change([](EntryListModel& m) { m.InsertAt(0, "/back"); }) << false;
    QTest::newRow("the whole list swapped during a search")
        << Kind::Search << Change([](EntryListModel& m) { (void)m.ReplaceEntries({}); }) << false;
    QTest::newRow("a range removed during a save")
        << Kind::Save << Change([](EntryListModel& m) { (void)m.RemoveRange(0, 1); }) << false;
    QTest::newRow("a range put back during a search")
        << Kind::Search << Change([](EntryListModel& m) {
               m.InsertRange(0, ChunkedEntries{"/a", "/b"});
           })
        << false;
    QTest::newRow("a chunk during a save") << Kind::Save << chunk << false;
    QTest::newRow("a chunk during a search") << Kind::Search << chunk << false;
    // The one allowed row. A load's hold lets chunks in, as the load adds its entries that way,
    // yet still forbids a plain Append.
    QTest::newRow("the load's own chunk") << Kind::Load << chunk << true;
}

void EntryListModelTest::changesTheHoldsForbidEndTheProgram() {
    QFETCH(ListUse::Kind, held);
    QFETCH(Change, change);
    QFETCH(bool, allowed);
    const ChildOutcome outcome = RunInChild([&] {
        // The plain end of a fatal message: no test framework's report in a forked child.
        qInstallMessageHandler(nullptr);
        // A forked child inherits the signal handlers of its parent; with the default action an
        // abort ends the child at once.
        std::signal(SIGABRT, SIG_DFL);
        EntryListModel model;
        // Gives the removals a row to act on, so that it is the hold that stops them and not an
        // index out of range.
        model.Append("/first");
        // The hold lasts to the end of the lambda and so covers the whole change.
        const ListUse::Hold hold(model.Use(), held);
        change(model);
        return std::string("changed");
    });
    // A forbidden change must fail both checks: the child ends abnormally, and the text returned
    // after the change never arrives.
    QCOMPARE(outcome.exitedCleanly, allowed);
    QCOMPARE(outcome.output == "changed", allowed);
}

QTEST_MAIN(EntryListModelTest)
#include "EntryListModelTest.moc"
