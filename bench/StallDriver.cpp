// The longest the window's thread goes without turning its event loop while a user works on a
// large list: a 1 ms heartbeat timer's largest gap. Each round opens the database from the
// command line and, through the window's own keys, buttons and drop target:
//   open        the command-line start until every entry is listed
//   End         End pressed on the full list
//   PageDown    Page Down held (a key repeating every 33 ms) for 1.5 s
//   find        an entry near the end typed whole into type to find, until it is selected
//   Ctrl+A,Del  Ctrl+A, then Delete: every entry removed in one step
//   Undo        Ctrl+Z, which puts them all back
//   drop        100,000 files dropped in the middle of the list, until they are selected
//   Save        Save Database as, until the file is written
//   Back,Yes    "<< Back" answered Yes: the list saved under a new name, the window hidden
// Prints the median of the rounds and the range of each. bench_stall [rounds], or the rounds in
// $TESSARYN_BENCH_ROUNDS (5 unless set).
#include "BenchDatabase.h"
#include "WindowDriver.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListWork.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tessaryn;

namespace {

constexpr std::size_t kDroppedFiles = 100000;
constexpr double kGoalMs = 16.0; // one frame at 60 Hz is 16.7 ms

// Ticks every millisecond and keeps the largest gap between two ticks. Work the window's thread
// does between ticks, an event handler or a blocking call alike, shows as a gap.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
        clock_.start();
    }
    void Restart() {
        longest_ = 0;
        last_ = clock_.nsecsElapsed();
    }
    // The gap up to now counts too: work that has not yet returned to the event loop.
    [[nodiscard]] double LongestMs() {
        Tick();
        return static_cast<double>(longest_) / 1e6;
    }

private:
    void Tick() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void RunEventsWhile(const std::function<bool()>& busy, int timeoutMs = 600000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (busy()) {
        if (elapsed.elapsed() > timeoutMs) {
            std::fputs("stall: timed out waiting\n", stderr);
            std::exit(2);
        }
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

void Fail(const char* what) {
    std::fprintf(stderr, "stall: %s\n", what);
    std::exit(2);
}

// What a drop from another program holds: the bytes the file manager sent, handed over as they
// came. (A QMimeData given a uri-list keeps it as QUrl objects and writes it out again at every
// read, which is no part of a drop from outside.)
class ForeignDropData final : public QMimeData {
public:
    explicit ForeignDropData(QByteArray uriList) : uriList_(std::move(uriList)) {}
    [[nodiscard]] QStringList formats() const override { return {kUriList}; }
    [[nodiscard]] bool hasFormat(const QString& format) const override {
        return format == kUriList;
    }

protected:
    [[nodiscard]] QVariant retrieveData(const QString& format, QMetaType) const override {
        return format == kUriList ? QVariant(uriList_) : QVariant();
    }

private:
    static inline const QString kUriList = QStringLiteral("text/uri-list");
    QByteArray uriList_;
};

// What a file manager hands over for many files: their URLs, one a line.
std::unique_ptr<QMimeData> DroppedFiles(std::size_t count) {
    const EntryBuffer paths = bench::MakeRealisticEntries(count, 7);
    QByteArray list;
    list.reserve(static_cast<qsizetype>(count * 120));
    for (std::size_t i = 0; i < paths.Count(); ++i) {
        const std::string_view path = paths.EntryAt(i);
        list +=
            QUrl::fromLocalFile(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())))
                .toEncoded();
        list += "\r\n";
    }
    return std::make_unique<ForeignDropData>(std::move(list));
}

// A row near the end whose entry is plain ASCII text, so that it can be typed key by key.
std::size_t TypableRowNearEnd(const EntryListModel& entries) {
    for (std::size_t row = entries.Count(); row-- > 0;) {
        const std::string_view entry = entries.EntryAt(row);
        if (!entry.empty() &&
            std::all_of(entry.begin(), entry.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) {
            return row;
        }
    }
    Fail("no entry to type");
    return 0;
}

class Rounds {
public:
    void Add(const char* what, double ms) {
        if (!gaps_.contains(what)) {
            order_.emplace_back(what);
        }
        gaps_[what].push_back(ms);
    }
    void Report() {
        for (const std::string& what : order_) {
            std::vector<double>& gaps = gaps_[what];
            std::sort(gaps.begin(), gaps.end());
            const double median = gaps[gaps.size() / 2];
            std::printf("stall %-12s median %7.1f ms  (min %.1f, max %.1f)  goal <= %.0f ms: %s\n",
                        what.c_str(), median, gaps.front(), gaps.back(), kGoalMs,
                        median <= kGoalMs ? "MET" : "MISSED");
        }
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> gaps_;
};

class Round {
public:
    Round(Heartbeat& heartbeat, Rounds& results, const bench::LargeDatabase& database,
          const QMimeData& dropped)
        : heartbeat_(heartbeat), results_(results), database_(database), dropped_(dropped) {}

    void Run() {
        bench::TempFolder appFolder;
        Settle();
        // The start itself runs on the window's thread, between two ticks.
        bench::CommandLineStart start(appFolder.Path(), database_.path);
        frmDTB& window = *start.Main().DatabaseWindow();
        RunEventsWhile([&] { return window.Work().Loading(); });
        Record("open");
        list_ = window.findChild<QListView*>(QStringLiteral("List1"));
        list_->setCurrentIndex(list_->model()->index(0, 0));
        // The keys go where a user's would: to the active window's focus, which shortcuts need.
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window)) {
            Fail("the window did not become active");
        }
        list_->setFocus();

        End();
        PageDownHeld();
        Find(window);
        RemoveAllAndUndo();
        Drop(window);
        Save(start, window, appFolder);
        BackYes(start, window, appFolder);
    }

private:
    void Settle() {
        RunEventsFor(50);
        heartbeat_.Restart();
    }
    void Record(const char* what) { results_.Add(what, heartbeat_.LongestMs()); }
    [[nodiscard]] int Rows() const { return list_->model()->rowCount(); }

    void End() {
        Settle();
        QTest::keyClick(list_, Qt::Key_End);
        RunEventsFor(100); // the repaint at the end of the list
        Record("End");
        if (list_->currentIndex().row() != Rows() - 1) {
            Fail("End did not reach the last entry");
        }
    }

    // A held key repeats its press without a release between, as the desktop sends it.
    void PageDownHeld() {
        list_->setCurrentIndex(list_->model()->index(0, 0));
        Settle();
        QElapsedTimer held;
        held.start();
        bool first = true;
        while (held.elapsed() < 1500) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), !first);
            QApplication::sendEvent(list_, &press);
            first = false;
            RunEventsFor(33);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(list_, &release);
        RunEventsFor(50);
        Record("PageDown");
        if (list_->currentIndex().row() <= 0) {
            Fail("Page Down did not move");
        }
    }

    // The entry typed a key every 20 ms from the top of the list, until the search selects it.
    void Find(frmDTB& window) {
        const std::size_t target = TypableRowNearEnd(window.Entries());
        const std::string entry(window.Entries().EntryAt(target));
        auto* field = window.findChild<QLineEdit*>(QStringLiteral("findField"));
        list_->setCurrentIndex(list_->model()->index(0, 0));
        Settle();
        for (const char c : entry) {
            QWidget* to = field->isVisible() ? static_cast<QWidget*>(field) : list_;
            QTest::keyClicks(to, QString(QLatin1Char(c)));
            RunEventsFor(20);
        }
        RunEventsWhile([&] { return list_->currentIndex().row() != static_cast<int>(target); },
                       120000);
        RunEventsFor(50);
        Record("find");
        QTest::keyClick(field, Qt::Key_Escape);
        RunEventsFor(20);
        list_->setFocus(); // where a click on the list puts it back
        RunEventsFor(20);
    }

    // Ctrl+A, then Delete: one removal of every row; then Ctrl+Z puts them all back.
    void RemoveAllAndUndo() {
        const int rows = Rows();
        Settle();
        QTest::keyClick(list_, Qt::Key_A, Qt::ControlModifier);
        RunEventsFor(20);
        QTest::keyClick(list_, Qt::Key_Delete);
        RunEventsFor(100);
        Record("Ctrl+A,Del");
        if (Rows() != 0) {
            QWidget* focus = QApplication::focusWidget();
            std::fprintf(stderr, "focus %s, selected %lld\n",
                         focus ? qPrintable(focus->objectName()) : "none",
                         static_cast<long long>(list_->selectionModel()->selection().size()));
            Fail("Ctrl+A and Delete left entries");
        }
        Settle();
        QTest::keyClick(list_, Qt::Key_Z, Qt::ControlModifier);
        RunEventsFor(100);
        Record("Undo");
        if (Rows() != rows) {
            Fail("Undo did not bring every entry back");
        }
    }

    // Dragged over the middle of the list, moved a little and dropped there.
    void Drop(frmDTB& window) {
        const int rows = Rows();
        list_->scrollTo(list_->model()->index(rows / 2, 0), QAbstractItemView::PositionAtTop);
        RunEventsFor(20);
        QWidget* viewport = list_->viewport();
        const QPoint at(viewport->width() / 2, viewport->height() / 2);
        Settle();
        QDragEnterEvent enter(at, Qt::CopyAction, &dropped_, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        for (int step = 1; step <= 5; ++step) {
            RunEventsFor(16);
            QDragMoveEvent move(at + QPoint(0, step), Qt::CopyAction, &dropped_, Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        RunEventsFor(16);
        QDropEvent drop(at + QPoint(0, 5), Qt::CopyAction, &dropped_, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        RunEventsWhile([&] { return Rows() != rows + static_cast<int>(kDroppedFiles); }, 60000);
        RunEventsFor(100);
        Record("drop");
        if (!drop.isAccepted()) {
            Fail("the drop was refused");
        }
        static_cast<void>(window);
    }

    void Save(bench::CommandLineStart& start, frmDTB& window, const bench::TempFolder& folder) {
        const std::string saved = folder.File("Saved.dtb");
        start.Services().dialogs.QueueChoice(QString::fromStdString(saved));
        Settle();
        window.findChild<QAction*>(QStringLiteral("saveas"))->trigger();
        RunEventsWhile([&] { return window.Work().Saving(); });
        RunEventsFor(20);
        Record("Save");
        if (!std::filesystem::exists(saved)) {
            Fail("Save wrote no file");
        }
        std::filesystem::remove(saved); // room for the next one
    }

    // After a command-line start Save asks for a name, as Save Database as does.
    void BackYes(bench::CommandLineStart& start, frmDTB& window, const bench::TempFolder& folder) {
        const std::string saved = folder.File("Back.dtb");
        start.Services().messageBox.QueueAnswer(MessageBox::Answer::Yes);
        start.Services().dialogs.QueueChoice(QString::fromStdString(saved));
        auto* back = window.findChild<QPushButton*>(QStringLiteral("Command4"));
        Settle();
        QTest::mouseClick(back, Qt::LeftButton);
        RunEventsWhile([&] { return window.Work().Saving(); });
        RunEventsFor(20);
        Record("Back,Yes");
        if (!std::filesystem::exists(saved) || window.isVisible()) {
            Fail("<< Back, Yes did not save and go back");
        }
    }

    Heartbeat& heartbeat_;
    Rounds& results_;
    const bench::LargeDatabase& database_;
    const QMimeData& dropped_;
    QListView* list_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    // scripts/bench.sh passes no argument; TESSARYN_BENCH_ROUNDS shortens a run at 30M entries.
    const char* roundsSet = argc > 1 ? argv[1] : std::getenv("TESSARYN_BENCH_ROUNDS");
    const int rounds = roundsSet != nullptr ? std::max(1, std::atoi(roundsSet)) : 5;
    bench::UseOffscreenUnlessSet();
    QApplication application(argc, argv);
    const bench::LargeDatabase database;
    const std::unique_ptr<QMimeData> dropped = DroppedFiles(kDroppedFiles);
    std::printf("stall: %zu entries, file %zu bytes, %d rounds\n", bench::LargeEntryCount(),
                database.fileSize, rounds);
    Heartbeat heartbeat;
    Rounds results;
    for (int i = 0; i < rounds; ++i) {
        Round(heartbeat, results, database, *dropped).Run();
    }
    results.Report();
    return 0;
}
