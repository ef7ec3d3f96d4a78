/*
 * Times the find field in the program's own window, from the last key typed to the selection of
 * the matching last entry, and sets that against plain scans of the same bytes on one thread. A
 * database with two planted entries is written and opened as if from the command line; once it has
 * loaded, each round types the text, waits for the selection and then runs three scans. The
 * window's work advances through events, so waiting is done by processing them rather than by
 * sleeping. An unexpected list or scan result ends the run with 2.
 */
#include "FindEndToEnd.h"

#include "BenchDatabase.h"
#include "RatioReport.h"
#include "WindowDriver.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tessaryn::bench {

namespace {

// The first entry matches all of the text but its last letter, the last entry all of it: the
// letters before the last select the first entry, and the last letter's search starts there
// and ends at the last entry.
const std::string kFirstEntry = "/home/ann/Documents/findmark-lasso.txt";
const std::string kLastEntry = "/home/ann/Documents/findmark-last.txt";
// Without its last letter this is "findmark-las", which both planted entries hold. The scans
// compare bytes exactly, so the spelling and letter case must match kLastEntry.
const QString kTyped = QStringLiteral("findmark-last");

// Written slice by slice, each with seeds of its own, so that only one slice is ever in memory.
void WriteDatabase(const std::string& path, std::size_t entries) {
    constexpr std::size_t kSlice = 1'000'000;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t done = 0, slice = 0; done < entries; ++slice) {
        // For 2,500,000 entries the slices hold 1,000,000, 1,000,000 and 500,000, made with the
        // seeds 1000, 1001 and 1002.
        const std::size_t count = std::min(kSlice, entries - done);
        EntryBuffer part = MakeRealisticEntries(count, 1000 + slice);
        EntryBuffer edited;
        edited.Reserve(count, count * 84);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t row = done + i;
            // Rows count through the whole file, not the slice, so just two entries are replaced.
            // With a single entry the first test wins and kLastEntry is not written.
            edited.Append(row == 0             ? std::string_view(kFirstEntry)
                          : row + 1 == entries ? std::string_view(kLastEntry)
                                               : part.EntryAt(i));
        }
        const std::string bytes = DatabaseBytes(edited);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        done += count;
    }
    // A stream that failed to open or write stays failed, so this one check covers the slices
    // before it as well.
    if (!out.flush()) {
        std::perror(path.c_str());
        std::exit(2);
    }
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Has no time limit: the condition must become false through the events processed here or through
// work going on beside them.
void RunEventsWhile(const std::function<bool()>& busy) {
    while (busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

void RunEventsFor(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// Every entry's bytes as the runs they lie in.
std::vector<std::string_view> Runs(const EntryListModel& model) {
    std::vector<std::string_view> runs;
    for (std::size_t row = 0; row < model.Count();) {
        // A run may end before the rows asked for, so the next one starts after the rows it did
        // cover. The views point into the model's own bytes and hold just as long as those stay in
        // place.
        const EntryRun run = model.RunAt(row, model.Count() - row);
        runs.emplace_back(run.bytes + run.begin, run.End() - run.begin);
        row += run.Count();
    }
    return runs;
}

// Seconds to scan every run for the text with `find`; how many runs hold it, through `hits`.
double TimeScan(const std::vector<std::string_view>& runs,
                const std::function<bool(std::string_view)>& find, std::size_t& hits) {
    QElapsedTimer timer;
    timer.start();
    hits = 0;
    for (const std::string_view run : runs) {
        // Counts runs, not matches: a run holding the text twice adds one.
        hits += find(run) ? 1U : 0U;
    }
    benchmark::DoNotOptimize(hits);
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Needs at least one value. For an even number it takes the upper of the middle two: 1, 2, 3,
    // 4 gives 3.
    return values[values.size() / 2];
}

void PrintFigure(const char* what, const std::vector<double>& values, const char* unit,
                 double scale) {
    std::printf("find end to end: %-34s median %8.3f %s (range %.3f-%.3f)\n", what,
                Median(values) * scale, unit,
                *std::min_element(values.begin(), values.end()) * scale,
                *std::max_element(values.begin(), values.end()) * scale);
}

} // namespace

int RunFindEndToEnd(std::size_t entries, int rounds) {
    TempFolder folder;
    const std::string database = folder.File("Find.dtb");
    WriteDatabase(database, entries);
    // Both folders are declared before the start object, so the window is gone before its files
    // are removed.
    TempFolder appFolder;
    CommandLineStart start(appFolder.Path(), database);
    frmDTB& window = *start.Main().DatabaseWindow();
    // Until loading ends the model is still growing, and the count below would not match.
    RunEventsWhile([&] { return window.Work().Loading(); });
    auto* list = window.findChild<QListView*>(QStringLiteral("List1"));
    const auto* model = dynamic_cast<const EntryListModel*>(list->model());
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("findField"));
    if (list == nullptr || model == nullptr || field == nullptr || model->Count() != entries + 1) {
        std::fprintf(stderr, "find end to end: list %p, model %p, field %p, %zu entries\n",
                     static_cast<void*>(list), static_cast<const void*>(model),
                     static_cast<void*>(field), model != nullptr ? model->Count() : 0);
        return 2;
    }
    // The load step's placeholder comes first, then the file's entries.
    const int firstRow = 1;
    // With 1,000 entries the model has 1,001 rows, and the planted entries are in rows 1 and
    // 1,000.
    const int lastRow = static_cast<int>(model->Count()) - 1;
    const std::vector<std::string_view> runs = Runs(*model);
    std::size_t bytes = 0;
    for (const std::string_view run : runs) {
        bytes += run.size();
    }
    std::printf("find end to end: %zu entries, %zu bytes in %zu runs, %d rounds, load average "
                "before %s\n",
                entries, bytes, runs.size(), rounds, LoadAverage().c_str());

    const std::string needle = kTyped.toStdString();
    std::vector<double> search;
    std::vector<double> keystroke;
    std::vector<double> memmemScan;
    std::vector<double> findScan;
    std::vector<double> memchrScan;
    QElapsedTimer clock;
    clock.start();
    qint64 landed = 0;
    // The time is taken in the signal itself, so the turn of the event loop that notices it
    // afterwards adds nothing to the figure.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged,
                     [&](const QModelIndex& current) {
                         if (current.row() == lastRow) {
                             landed = clock.nsecsElapsed();
                         }
                     });
    for (int round = 0; round < rounds; ++round) {
        // The letters before the last select the first entry.
        list->setFocus();
        // Leaves the last entry, where the round before ended, so that selecting it again is a
        // change and sends the signal.
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClicks(list, kTyped.chopped(1));
        // All three conditions are needed: the first planted entry may be selected while later
        // letters are still being searched for or have yet to reach the field.
        RunEventsWhile([&] {
            return list->currentIndex().row() != firstRow || model->Use().Searching() ||
                   field->text() != kTyped.chopped(1);
        });
        RunEventsFor(200);
        // The searches for the earlier letters can run past the last entry's row or the round
        // before has set this; without the reset the wait below could end at once with an old
        // time.
        landed = 0;
        const qint64 pressed = clock.nsecsElapsed();
        QTest::keyClick(field, kTyped.back().toLatin1());
        // keyClick returns once the key has been handled, so this gives the cost on the window's
        // thread, while the time to the selection includes the search.
        const qint64 returned = clock.nsecsElapsed();
        RunEventsWhile([&] { return landed == 0; });
        search.push_back(static_cast<double>(landed - pressed) / 1e9);
        keystroke.push_back(static_cast<double>(returned - pressed) / 1e9);
        QTest::keyClick(field, Qt::Key_Escape);
        RunEventsFor(100);

        std::size_t hits = 0;
        memmemScan.push_back(TimeScan(
            runs,
            [&](std::string_view run) {
                return ::memmem(run.data(), run.size(), needle.data(), needle.size()) != nullptr;
            },
            hits));
        // Each scan overwrites hits, so the count is kept before the next one starts.
        const std::size_t memmemHits = hits;
        findScan.push_back(TimeScan(
            runs, [&](std::string_view run) { return run.find(needle) != std::string_view::npos; },
            hits));
        const std::size_t findHits = hits;
        // The least any scan of these bytes on one core costs: a byte no entry holds.
        memchrScan.push_back(TimeScan(
            runs, [&](std::string_view run) { return std::memchr(run.data(), 1, run.size()); },
            hits));
        // One hit shows that no run but the one with the last entry holds the text; the absent
        // byte must give none.
        if (findHits != 1 || memmemHits != 1 || hits != 0) {
            std::fputs("find end to end: the scans did not find the text exactly once\n", stderr);
            return 2;
        }
        std::printf("find end to end: round %d: last key to selection %.1f ms (the key itself "
                    "%.3f ms), memmem %.1f ms, find %.1f ms, memchr %.1f ms\n",
                    round + 1, search.back() * 1e3, keystroke.back() * 1e3, memmemScan.back() * 1e3,
                    findScan.back() * 1e3, memchrScan.back() * 1e3);
    }
    PrintFigure("last key to selection", search, "ms", 1e3);
    PrintFigure("the last key on the window's thread", keystroke, "ms", 1e3);
    PrintFigure("memmem over the same bytes", memmemScan, "ms", 1e3);
    PrintFigure("string_view::find over them", findScan, "ms", 1e3);
    PrintFigure("memchr of an absent byte", memchrScan, "ms", 1e3);
    std::vector<double> floor(memmemScan.size());
    for (std::size_t i = 0; i < floor.size(); ++i) {
        // Each round is measured against its own fastest scan: scans of 300, 250 and 200 ms give
        // 200, and a search of 500 ms then has the ratio 2.5.
        floor[i] = std::min({memmemScan[i], findScan[i], memchrScan[i]});
    }
    std::vector<double> ratios(search.size());
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        ratios[i] = search[i] / floor[i];
    }
    PrintFigure("ratio of each round", ratios, "x", 1.0);
    // Compares the medians of all rounds, which need not equal the median of the ratios printed
    // above. The outcome does not change the status returned.
    PrintRatio(
        {"find end to end vs scan", "last key to selection", "fastest one-core scan", false, 3.0},
        Median(search), Median(floor));
    std::printf("find end to end: load average after %s\n", LoadAverage().c_str());
    return 0;
}

} // namespace tessaryn::bench
