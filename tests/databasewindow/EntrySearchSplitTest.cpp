// The search shared out among workers: whatever the number of workers and the size of their
// blocks, it finds the row a plain search one row at a time finds, and a newer search stops
// every worker of the one before.
#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntrySearch.h"

#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace tessaryn;

namespace {

constexpr int kRows = 40;
// Rows go into the list in chunks of this many, so runs of bytes end where blocks do not.
constexpr int kChunkRows = 7;

// The list: plain rows, with the rows named in `special` replaced.
void Fill(EntryListModel& model, const std::map<int, QByteArray>& special) {
    EntryChunk chunk;
    for (int row = 0; row < kRows; ++row) {
        const auto found = special.find(row);
        chunk.Append(found != special.end() ? found->second.toStdString()
                                            : "/srv/music/track " + std::to_string(row) + ".flac");
        if (chunk.Count() == kChunkRows || row + 1 == kRows) {
            model.AppendChunk(std::move(chunk));
            chunk = EntryChunk();
        }
    }
}

// One row at a time in the order of the search, as a search without workers goes.
int Reference(const EntryListModel& model, const QString& text, int start, bool forward) {
    const int count = static_cast<int>(model.Count());
    for (int seen = 0; seen < count; ++seen) {
        const int row = (((start + (forward ? seen : -seen)) % count) + count) % count;
        if (EntrySearch::Matches(model.EntryAt(static_cast<std::size_t>(row)), text)) {
            return row;
        }
    }
    return -1;
}

// Workers and block sizes each case is searched with: one worker; blocks of one row; blocks
// whose edges fall inside the chunks; more workers than blocks; one block for the whole list.
const std::vector<SearchSplit> kSplits = {{1, 4}, {3, 4},  {3, 1},     {4, 7},
                                          {2, 5}, {8, 16}, {3, 16'384}};

using Specials = std::map<int, QByteArray>;

QByteArray Needle(int row) {
    return "/home/ann/sewing/needle " + QByteArray::number(row) + ".txt";
}

} // namespace

Q_DECLARE_METATYPE(Specials)

class EntrySearchSplitTest : public QObject {
    Q_OBJECT

private slots:
    void findsWhatARowByRowSearchFinds_data();
    void findsWhatARowByRowSearchFinds();
    void aNewerTextStopsEveryWorker();
};

void EntrySearchSplitTest::findsWhatARowByRowSearchFinds_data() {
    QTest::addColumn<Specials>("special");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("found");
    const QString needle = QStringLiteral("needle");
    // With blocks of 4 from row 0, rows 0, 4, 8 .. begin a block and 3, 7, 11 .. end one.
    QTest::newRow("the first row") << Specials{{0, Needle(0)}} << needle << 0 << true << 0;
    QTest::newRow("the last row") << Specials{{39, Needle(39)}} << needle << 0 << true << 39;
    QTest::newRow("first row of a block") << Specials{{8, Needle(8)}} << needle << 0 << true << 8;
    QTest::newRow("last row of a block") << Specials{{11, Needle(11)}} << needle << 0 << true << 11;
    QTest::newRow("last row of one block and first of the next")
        << Specials{{11, Needle(11)}, {12, Needle(12)}} << needle << 0 << true << 11;
    QTest::newRow("the earliest of many blocks with a match")
        << Specials{{9, Needle(9)},   {13, Needle(13)}, {17, Needle(17)}, {22, Needle(22)},
                    {26, Needle(26)}, {30, Needle(30)}, {34, Needle(34)}, {38, Needle(38)}}
        << needle << 0 << true << 9;
    QTest::newRow("blocks counted from the start")
        << Specials{{9, Needle(9)}, {10, Needle(10)}} << needle << 6 << true << 9;
    QTest::newRow("the start row itself")
        << Specials{{17, Needle(17)}} << needle << 17 << true << 17;
    QTest::newRow("wraps to the top") << Specials{{5, Needle(5)}} << needle << 30 << true << 5;
    QTest::newRow("before the wrap beats a lower row after it")
        << Specials{{2, Needle(2)}, {35, Needle(35)}} << needle << 30 << true << 35;
    QTest::newRow("a start past the end wraps")
        << Specials{{3, Needle(3)}} << needle << 40 << true << 3;
    QTest::newRow("backward, the nearer of two")
        << Specials{{3, Needle(3)}, {17, Needle(17)}} << needle << 20 << false << 17;
    QTest::newRow("backward, the top row of a block")
        << Specials{{16, Needle(16)}} << needle << 20 << false << 16;
    QTest::newRow("backward, both sides of a block edge")
        << Specials{{16, Needle(16)}, {17, Needle(17)}} << needle << 20 << false << 17;
    QTest::newRow("backward wraps to the bottom, its last match")
        << Specials{{30, Needle(30)}, {38, Needle(38)}} << needle << 5 << false << 38;
    QTest::newRow("backward from before the first row")
        << Specials{{0, Needle(0)}, {39, Needle(39)}} << needle << -1 << false << 39;
    QTest::newRow("no match") << Specials{} << needle << 13 << true << -1;
    QTest::newRow("no match backward") << Specials{} << needle << 13 << false << -1;
    // The bytes of rows 12 and 13 lie side by side in one chunk and read "needle" together.
    QTest::newRow("a text across two rows is no match")
        << Specials{{12, "/home/ann/nee"}, {13, "dle/x"}} << needle << 0 << true << -1;
    QTest::newRow("the text ends a chunk's bytes")
        << Specials{{20, "/home/ann/sewing needle"}} << needle << 0 << true << 20;
    QTest::newRow("the text ends the list's bytes")
        << Specials{{39, "/home/ann/sewing needle"}} << needle << 0 << true << 39;
    QTest::newRow("letter case ignored")
        << Specials{{25, "/HOME/ANN/NEEDLE.TXT"}} << needle << 0 << true << 25;
    QTest::newRow("past the shown 4 KiB of a row, then a match")
        << Specials{{10, QByteArray(5000, 'a') + "needle"}, {30, Needle(30)}} << needle << 0 << true
        << 30;
    QTest::newRow("in the shown start of a long row")
        << Specials{{10, "needle" + QByteArray(5000, 'a')}, {30, Needle(30)}} << needle << 0 << true
        << 10;
    QTest::newRow("at the last shown bytes of a long row")
        << Specials{{10, QByteArray(4090, 'a') + "needle" + QByteArray(100, 'b')}} << needle << 0
        << true << 10;
    QTest::newRow("one byte past what a long row shows")
        << Specials{{10, QByteArray(4091, 'a') + "needle" + QByteArray(100, 'b')}} << needle << 0
        << true << -1;
    QTest::newRow("text outside ASCII")
        << Specials{{26, "/m/caf\xe9.doc"}, {33, "/m/Caf\xc3\xa9.txt"}} << QStringLiteral("CAFÉ")
        << 0 << true << 26;
    QTest::newRow("Kelvin sign for k") << Specials{{14, "/m/5 \xe2\x84\xaa.txt"}, {15, "/m/5 k"}}
                                       << QStringLiteral("5 K") << 0 << true << 14;
    QTest::newRow("long s for s") << Specials{{33, "/m/Mi\xc5\xbf\xc5\xbf"
                                                   "e"}}
                                  << QStringLiteral("misse") << 0 << true << 33;
    QTest::newRow("one letter") << Specials{{37, "/q"}} << QStringLiteral("Q") << 0 << true << 37;
    QTest::newRow("empty text matches the start") << Specials{} << QString() << 21 << true << 21;
}

void EntrySearchSplitTest::findsWhatARowByRowSearchFinds() {
    QFETCH(Specials, special);
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(bool, forward);
    QFETCH(int, found);
    EntryListModel model;
    Fill(model, special);
    QCOMPARE(Reference(model, text, start, forward), found);
    const auto direction =
        forward ? EntrySearch::Direction::Forward : EntrySearch::Direction::Backward;
    for (const SearchSplit& split : kSplits) {
        const QByteArray where = QStringLiteral("%1 workers, blocks of %2 rows")
                                     .arg(split.workers)
                                     .arg(split.blockRows)
                                     .toUtf8();
        EntrySearch search(model, split);
        QSignalSpy spy(&search, &EntrySearch::Found);
        // Twice: the workers wait between searches.
        for (int round = 0; round < 2; ++round) {
            search.Start(text, start, direction);
            QVERIFY2(spy.wait(5000), where.constData());
            QVERIFY2(spy.takeFirst().at(0).toInt() == found, where.constData());
        }
    }
}

// A search that goes through two million rows the slow way (the text is not ASCII) is replaced
// by one whose match is at hand: the workers of the first take no more blocks.
void EntrySearchSplitTest::aNewerTextStopsEveryWorker() {
    constexpr int kChunks = 16;
    constexpr int kPerChunk = 125'000;
    EntryListModel model;
    for (int c = 0; c < kChunks; ++c) {
        EntryChunk chunk;
        for (int i = 0; i < kPerChunk; ++i) {
            chunk.Append("/home/ann/Music/track " + std::to_string(c * kPerChunk + i) + ".mp3");
        }
        model.AppendChunk(std::move(chunk));
    }
    const SearchSplit split{4, 1'000};
    const std::size_t blocks = model.Count() / split.blockRows;
    EntrySearch search(model, split);
    QSignalSpy spy(&search, &EntrySearch::Found);
    search.Start(QStringLiteral("no such trąck"), 0, EntrySearch::Direction::Forward);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (search.BlocksLookedAt() < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const std::size_t before = search.BlocksLookedAt();
    QVERIFY(before >= 20);

    search.Start(QStringLiteral("TRACK 5.mp3"), 5, EntrySearch::Direction::Forward);
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.takeFirst().at(0).toInt(), 5);
    search.Stop();
    // Each worker of the first search may have taken one block more, and each of the second a
    // block or two before the match was known: far from every block of the first.
    const std::size_t after = search.BlocksLookedAt();
    QVERIFY2(after - before <= 3 * split.workers,
             qPrintable(QStringLiteral("%1 blocks looked at after the new text, of %2")
                            .arg(after - before)
                            .arg(blocks)));
    QTest::qWait(50);
    QCOMPARE(spy.size(), 0); // the first search never reports
}

QTEST_GUILESS_MAIN(EntrySearchSplitTest)
#include "EntrySearchSplitTest.moc"
