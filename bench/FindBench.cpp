// Type to find in a list of ten million paths: what a keystroke in the find field costs the
// window's thread while a search goes through the whole list, against a keystroke in a plain
// line edit; how long a search that finds nothing takes, against a plain byte scan; and, in
// the program's own window, from the last key to the match in the last entry.
// bench_find [--end-to-end-only] [--end-to-end-entries=N] [--end-to-end-rounds=N]
// [benchmark options]
#include "BenchDatabase.h"
#include "FindEndToEnd.h"
#include "RatioReport.h"
#include "WindowDriver.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntryListView.h"
#include "databasewindow/EntrySearch.h"
#include "databasewindow/TypeToFind.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

using namespace tessaryn;

namespace {

constexpr std::size_t kEntries = 10'000'000;
// Generated in slices with their own seeds: one slice at a time is all the extra memory.
constexpr std::size_t kSlice = 1'000'000;
// No generated path holds "~", so every search goes through every entry. The full search starts
// with the commonest letter, the case that finds the most candidates to look at.
const QString kNoMatch = QStringLiteral("~#");
const QString kCommonNoMatch = QStringLiteral("e~");
const QString kSlowNoMatch = QStringLiteral("~\u00e9");

struct Window {
    QWidget window;
    EntryListModel model;
    EntryListView* view = new EntryListView(&window);
    TypeToFind* find = nullptr;
    QLineEdit* plain = new QLineEdit(&window);

    Window() {
        model.BeginAppending();
        for (std::size_t slice = 0; slice < kEntries / kSlice; ++slice) {
            const EntryBuffer entries = bench::MakeRealisticEntries(kSlice, 42 + slice);
            for (std::size_t i = 0; i < entries.Count(); ++i) {
                model.Append(entries.EntryAt(i));
            }
        }
        model.EndAppending();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(plain);
        view->setModel(&model);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        find = new TypeToFind(*view, model, [] {});
        window.resize(445, 280);
        window.show();
        static_cast<void>(QTest::qWaitForWindowExposed(&window));
    }

    // Opens the find field with a text that matches nothing; the search it starts is running.
    void OpenFind() {
        if (!find->Field()->isVisible()) {
            view->setFocus();
            QTest::keyClicks(view, kNoMatch);
        }
    }
};

std::unique_ptr<Window>& WindowSlot() {
    static std::unique_ptr<Window> window;
    return window;
}

Window& TheWindow() {
    return *WindowSlot();
}

// One keystroke, as the window's thread handles it: a letter typed, then taken back, in turn,
// so the text stays short and every keystroke starts a new search.
void Keystroke(QLineEdit& field, bool& typed) {
    QTest::keyClick(&field, typed ? Qt::Key_Backspace : Qt::Key_X);
    typed = !typed;
}

void MeasureInMicroseconds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

void BM_KeystrokeInPlainField(benchmark::State& state) {
    Window& w = TheWindow();
    w.plain->setFocus();
    bool typed = false;
    for (auto _ : state) {
        Keystroke(*w.plain, typed);
    }
}

// Keystrokes in quick succession: each one stops the search the last one started.
void BM_KeystrokeWhileSearching(benchmark::State& state) {
    Window& w = TheWindow();
    w.OpenFind();
    bool typed = false;
    for (auto _ : state) {
        Keystroke(*w.find->Field(), typed);
    }
}

// Between two keystrokes of a quick typist. A search of an ASCII text goes through the list in
// less than that, so the one deep into a search types a text outside ASCII.
constexpr auto kTypingPace = std::chrono::milliseconds(20);

// A keystroke at a typist's pace; in the find field the search it stops is well into the list
// by then. The slowest keystroke is kept too; a stall would show there first.

void KeystrokesAtTypingPace(benchmark::State& state, QLineEdit& field, const TypeToFind* find) {
    bool typed = false;
    double slowest = 0.0;
    if (find != nullptr) {
        // A search of the field's text runs before the first keystroke that counts: the one the
        // benchmark before left may have ended.
        Keystroke(field, typed);
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto until = std::chrono::steady_clock::now() + kTypingPace;
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (find != nullptr && find->NothingFound()) {
            state.SkipWithError("the search ended before the keystroke; it was not measured");
            break;
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        Keystroke(field, typed);
        slowest = std::max(slowest, static_cast<double>(timer.nsecsElapsed()) / 1e3);
    }
    state.counters["slowest_us"] = slowest;
}

void BM_KeystrokeInPlainFieldAtTypingPace(benchmark::State& state) {
    Window& w = TheWindow();
    w.plain->setFocus();
    KeystrokesAtTypingPace(state, *w.plain, nullptr);
}

void BM_KeystrokeDeepIntoASearch(benchmark::State& state) {
    Window& w = TheWindow();
    w.OpenFind();
    // A text outside ASCII, for which every entry is decoded, keeps each search going for longer
    // than the pace of the keystrokes; an ASCII one goes through the list in about 15 ms.
    w.find->Field()->setText(kSlowNoMatch);
    KeystrokesAtTypingPace(state, *w.find->Field(), w.find);
}

// A search that finds nothing, from its start until it reports: every entry looked at, by as
// many workers as the program takes on this machine, or by one.
void SearchFindingNothing(benchmark::State& state, SearchSplit split) {
    const EntryListModel& model = TheWindow().model;
    EntrySearch search(model, split);
    int reported = 0;
    int found = 0;
    QObject::connect(&search, &EntrySearch::Found, [&](int row) {
        ++reported;
        found = row;
    });
    for (auto _ : state) {
        const int before = reported;
        search.Start(kCommonNoMatch, 0, EntrySearch::Direction::Forward);
        while (reported == before) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }
    if (found != -1) {
        state.SkipWithError("the search found an entry; it did not look at every one");
    }
}

void BM_SearchFindingNothing(benchmark::State& state) {
    SearchFindingNothing(state, SearchSplit::ForThisMachine());
}

void BM_SearchFindingNothingOnOneWorker(benchmark::State& state) {
    SearchSplit split = SearchSplit::ForThisMachine();
    split.workers = 1;
    SearchFindingNothing(state, split);
}

// The floor: the same entries scanned for the same bytes, letter case not ignored, on one
// thread with nothing else to do.
void BM_ByteScan(benchmark::State& state) {
    const EntryListModel& model = TheWindow().model;
    const std::string needle = kCommonNoMatch.toStdString();
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t i = 0; i < model.Count(); ++i) {
            found += model.EntryAt(i).find(needle) != std::string_view::npos ? 1U : 0U;
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_KeystrokeInPlainField)->Apply(MeasureInMicroseconds);
BENCHMARK(BM_KeystrokeWhileSearching)->Apply(MeasureInMicroseconds);
BENCHMARK(BM_KeystrokeInPlainFieldAtTypingPace)->Apply(MeasureInMicroseconds)->Iterations(60);
BENCHMARK(BM_KeystrokeDeepIntoASearch)->Apply(MeasureInMicroseconds)->Iterations(60);
BENCHMARK(BM_SearchFindingNothing)->Apply(bench::MeasureInMilliseconds);
BENCHMARK(BM_SearchFindingNothingOnOneWorker)->Apply(bench::MeasureInMilliseconds);
BENCHMARK(BM_ByteScan)->Apply(bench::MeasureInMilliseconds);

} // namespace

int main(int argc, char** argv) {
    // Our own options, taken out before the benchmark library sees the rest.
    bool endToEndOnly = false;
    std::size_t endToEndEntries = kEntries;
    int endToEndRounds = 3;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--end-to-end-only") {
            endToEndOnly = true;
        } else if (arg.starts_with("--end-to-end-entries=")) {
            endToEndEntries =
                std::strtoull(argv[i] + std::strlen("--end-to-end-entries="), nullptr, 10);
        } else if (arg.starts_with("--end-to-end-rounds=")) {
            endToEndRounds = std::max(1, std::atoi(argv[i] + std::strlen("--end-to-end-rounds=")));
        } else {
            rest.push_back(argv[i]);
        }
    }
    argc = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    argv = rest.data();

    bench::UseOffscreenUnlessSet();
    QApplication application(argc, argv);
    int status = 0;
    if (!endToEndOnly) {
        WindowSlot() = std::make_unique<Window>();
        status = bench::RunWithRatios(
            argc, argv,
            {{"keystroke while searching", "BM_KeystrokeWhileSearching", "BM_KeystrokeInPlainField",
              false, 2.0},
             {"keystroke deep into a search", "BM_KeystrokeDeepIntoASearch",
              "BM_KeystrokeInPlainFieldAtTypingPace", false, 2.0},
             {"search of 10M vs byte scan", "BM_SearchFindingNothing", "BM_ByteScan", false, 3.0},
             {"search on one worker vs byte scan", "BM_SearchFindingNothingOnOneWorker",
              "BM_ByteScan", false, 3.0}});
        // Its ten million entries go before the window's come.
        WindowSlot().reset();
    }
    if (status == 0) {
        status = bench::RunFindEndToEnd(endToEndEntries, endToEndRounds);
    }
    return status;
}
