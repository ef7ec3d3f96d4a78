// Entries whose file is gone are dimmed: what counts as gone, that only rows in view are
// looked up and only once, that no more of an entry than a path can hold is checked or copied,
// and that a check that never returns holds up nothing.
#include "support/TestHelpers.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntryListView.h"
#include "databasewindow/FilePresence.h"
#include "databasewindow/MissingFileDelegate.h"
#include "databasewindow/PresenceRefresh.h"

#include <QAccessible>

#include <QDir>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// The blocks asked of operator new while watched: a copy of an entry into a std::string or any
// standard container shows here, whichever thread makes it. A copy of a path of PATH_MAX - 1
// bytes is a block of at least that size.
constexpr std::size_t kPathSizedBlock = PATH_MAX - 1;
std::atomic<bool> watchingAllocations{false};
std::atomic<std::size_t> largestAllocation{0};
std::atomic<int> pathSizedBlocks{0};

// ThreadSanitizer is told to pass over what Qt's libraries allocate and free for two threads by
// where malloc is called from; through a replaced operator new it would be called from here. So
// under it the blocks go unwatched, and only the checks and colours are tested.
#if defined(__SANITIZE_THREAD__)
constexpr bool kAllocationsWatched = false;
#else
constexpr bool kAllocationsWatched = true;
#endif

// Watches from its start to Stop(), and stops also when a failed check leaves the test early.
class AllocationWatch {
public:
    AllocationWatch() {
        largestAllocation = 0;
        pathSizedBlocks = 0;
        watchingAllocations = true;
    }
    ~AllocationWatch() { Stop(); }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    void Stop() { watchingAllocations = false; }
    [[nodiscard]] static std::size_t Largest() { return largestAllocation; }
    [[nodiscard]] static int PathSized() { return pathSizedBlocks; }
};

} // namespace

#if !defined(__SANITIZE_THREAD__)
void* operator new(std::size_t size) {
    if (watchingAllocations.load(std::memory_order_relaxed)) {
        std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
        if (size >= kPathSizedBlock) {
            ++pathSizedBlocks;
        }
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
#endif

using namespace tessaryn;
using namespace tessaryn::test;

using State = FilePresence::State;

namespace {

// A shown list whose rows are dimmed by the delegate under test.
struct DimmedList {
    EntryListModel model;
    FilePresence presence;
    EntryListView view;
    MissingFileDelegate delegate;

    DimmedList(const std::vector<std::string>& entries, FilePresence::Probe probe)
        : presence(std::move(probe)), delegate(model, presence) {
        model.AppendEntries(entries);
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.setItemDelegate(&delegate);
        QObject::connect(&presence, &FilePresence::Changed, view.viewport(),
                         qOverload<>(&QWidget::update));
        view.resize(300, 200);
        view.show();
    }

    [[nodiscard]] QColor TextColour(int row) const {
        QStyleOptionViewItem base;
        base.initFrom(&view);
        return delegate.OptionFor(model.index(row, 0), base).palette.color(QPalette::Text);
    }

    [[nodiscard]] QColor Normal() const { return view.palette().color(QPalette::Text); }
    [[nodiscard]] QColor Dimmed() const {
        return view.palette().color(QPalette::Disabled, QPalette::Text);
    }
};

// The delegate over a list that is not shown, so that rows are looked up only when the test
// asks, in its order, and never by a paint.
struct UnshownList {
    EntryListModel model;
    FilePresence presence;
    MissingFileDelegate delegate;

    UnshownList(const std::vector<std::string>& entries, FilePresence::Probe probe)
        : presence(std::move(probe)), delegate(model, presence) {
        model.AppendEntries(entries);
    }

    [[nodiscard]] QColor TextColour(int row) const {
        QStyleOptionViewItem base;
        base.palette = QGuiApplication::palette();
        return delegate.OptionFor(model.index(row, 0), base).palette.color(QPalette::Text);
    }

    [[nodiscard]] static QColor Normal() {
        return QGuiApplication::palette().color(QPalette::Text);
    }
    [[nodiscard]] static QColor Dimmed() {
        return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    }
};

// A list in a window, wired as the database window wires it: dimmed rows, their description,
// and the rows in view asked again at `interval` while the window is shown.
struct RefreshedList {
    EntryListModel model;
    FilePresence presence;
    MissingFileDelegate delegate;
    QWidget window;
    EntryListView* view = new EntryListView(&window);

    RefreshedList(const std::vector<std::string>& entries, FilePresence::Probe probe,
                  std::chrono::milliseconds interval)
        : presence(std::move(probe)), delegate(model, presence) {
        model.AppendEntries(entries);
        model.SetMissingCheck(
            [this](std::string_view entry) { return presence.KnownMissing(entry); });
        view->setModel(&model);
        view->setItemDelegate(&delegate);
        QObject::connect(&presence, &FilePresence::Changed, view->viewport(),
                         qOverload<>(&QWidget::update));
        new PresenceRefresh(*view, model, presence, interval);
        view->resize(300, 200);
        window.resize(300, 200);
        window.show();
    }

    [[nodiscard]] QColor TextColour(int row) const {
        QStyleOptionViewItem base;
        base.initFrom(view);
        return delegate.OptionFor(model.index(row, 0), base).palette.color(QPalette::Text);
    }
    [[nodiscard]] QColor Dimmed() const {
        return view->palette().color(QPalette::Disabled, QPalette::Text);
    }
    [[nodiscard]] QImage Row(int row) const {
        return view->viewport()->grab(view->visualRect(model.index(row, 0))).toImage();
    }
    [[nodiscard]] QString Description(int row) const {
        return QAccessible::queryAccessibleInterface(view)->child(row)->text(
            QAccessible::Description);
    }
};

// A probe that answers Missing for every path and notes the length of each path it was asked.
struct RecordingProbe {
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::size_t>> lengths =
        std::make_shared<std::vector<std::size_t>>();

    [[nodiscard]] FilePresence::Probe Probe() const {
        return [mutex = mutex, lengths = lengths](const std::string& path) {
            const std::lock_guard lock(*mutex);
            lengths->push_back(path.size());
            return State::Missing;
        };
    }

    [[nodiscard]] std::vector<std::size_t> Asked() const {
        const std::lock_guard lock(*mutex);
        std::vector<std::size_t> asked = *lengths;
        std::sort(asked.begin(), asked.end());
        return asked;
    }
};

} // namespace

class MissingFileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void statProbe_data();
    void statProbe();
    void missingEntriesAreDimmed();
    void onlyRowsInViewAreCheckedAndOnlyOnce();
    void noMoreOfAnEntryThanAPathHoldsIsCheckedOrCopied_data();
    void noMoreOfAnEntryThanAPathHoldsIsCheckedOrCopied();
    void aHungCheckHoldsUpNothing();
    void rowsInViewAreAskedAgainOnlyWhileShown_data();
    void rowsInViewAreAskedAgainOnlyWhileShown();

private:
    QTemporaryDir dir_;
};

void MissingFileTest::initTestCase() {
    QVERIFY(dir_.isValid());
    QFile file(dir_.filePath(QStringLiteral("here.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QFile::link(dir_.filePath(QStringLiteral("gone.txt")),
                        dir_.filePath(QStringLiteral("dangling"))));
}

void MissingFileTest::statProbe_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<State>("state");
    QTest::newRow("file") << "here.txt" << State::Present;
    QTest::newRow("folder") << "folder" << State::Present;
    QTest::newRow("no such file") << "gone.txt" << State::Missing;
    QTest::newRow("link to nothing") << "dangling" << State::Missing;
    QTest::newRow("below a missing folder") << "none/x.txt" << State::Missing;
    QTest::newRow("below a file") << "here.txt/x" << State::Missing;
}

void MissingFileTest::statProbe() {
    QFETCH(QString, name);
    QFETCH(State, state);
    QCOMPARE(FilePresence::StatProbe(Bytes(dir_.filePath(name))), state);
}

void MissingFileTest::missingEntriesAreDimmed() {
    const std::vector<std::string> entries = {
        "DATABASE", Bytes(dir_.filePath(QStringLiteral("here.txt"))),
        Bytes(dir_.filePath(QStringLiteral("gone.txt"))),
        Bytes(dir_.filePath(QStringLiteral("folder"))), "gone.txt"};
    DimmedList list(entries, &FilePresence::StatProbe);
    QVERIFY(list.Normal() != list.Dimmed());

    QTRY_COMPARE(list.TextColour(2), list.Dimmed());
    QCOMPARE(list.TextColour(0), list.Normal()); // the placeholder names no file
    QCOMPARE(list.TextColour(1), list.Normal());
    QCOMPARE(list.TextColour(3), list.Normal());
    QCOMPARE(list.TextColour(4), list.Normal()); // nor does a bare name
    QCOMPARE(EntriesOf(list.model), entries);    // nothing changes but the look
}

void MissingFileTest::onlyRowsInViewAreCheckedAndOnlyOnce() {
    constexpr int kRows = 200'000;
    std::vector<std::string> entries;
    entries.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        entries.push_back("/no/such/folder/" + std::to_string(i));
    }
    auto checks = std::make_shared<std::atomic<int>>(0);
    DimmedList list(entries, [checks](const std::string&) {
        ++*checks;
        return State::Missing;
    });
    const int inView = list.view.indexAt(QPoint(5, list.view.viewport()->height() - 2)).row() + 1;
    QVERIFY(inView > 3);

    QTRY_COMPARE(list.TextColour(inView - 1), list.Dimmed());
    QTest::qWait(50);
    const int checked = checks->load();
    // The rows in view and perhaps a few around them, not the hundreds of thousands below.
    QVERIFY2(checked <= 2 * inView,
             qPrintable(QStringLiteral("%1 checks for %2 rows in view").arg(checked).arg(inView)));
    // Painted again and again, rows are not checked again while what is known is fresh.
    for (int i = 0; i < 5; ++i) {
        list.view.viewport()->repaint();
    }
    QTest::qWait(50);
    QCOMPARE(checks->load(), checked);
}

// The system takes paths of up to PATH_MAX - 1 bytes. A longer entry, however long, is neither
// checked nor copied, and shows undimmed: it names no file that could have gone. Painting its
// row (colour, text, tooltip) copies nothing beyond what a path can hold.
void MissingFileTest::noMoreOfAnEntryThanAPathHoldsIsCheckedOrCopied_data() {
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("checked");
    QTest::newRow("PATH_MAX - 1 bytes: the longest path") << qsizetype{PATH_MAX - 1} << true;
    QTest::newRow("PATH_MAX bytes") << qsizetype{PATH_MAX} << false;
    QTest::newRow("PATH_MAX + 1 bytes") << qsizetype{PATH_MAX + 1} << false;
    QTest::newRow("16 MiB") << qsizetype{16 << 20} << false;
}

void MissingFileTest::noMoreOfAnEntryThanAPathHoldsIsCheckedOrCopied() {
    QFETCH(qsizetype, length);
    QFETCH(bool, checked);
    const std::string first = "/first";
    const std::string last = "/last/one";
    const std::string entry = "/" + std::string(static_cast<std::size_t>(length) - 1, 'a');
    RecordingProbe probe;
    UnshownList list({first, entry, last}, probe.Probe());
    QVERIFY(UnshownList::Normal() != UnshownList::Dimmed());
    // Once the first answer is back, its worker waits for the next path: one worker, in order.
    QTRY_COMPARE(list.TextColour(0), UnshownList::Dimmed());

    AllocationWatch watch;
    const QColor colour = list.TextColour(1);
    const QString tip = list.model.index(1, 0).data(Qt::ToolTipRole).toString();
    QVERIFY(tip.size() <= 4097); // at most the 4 KiB a row shows, and an ellipsis

    // The last entry is checked after the one under test would have been.
    QTRY_COMPARE(list.TextColour(2), UnshownList::Dimmed());
    std::vector<std::size_t> expected = {first.size(), last.size()};
    if (checked) {
        QTRY_COMPARE(list.TextColour(1), UnshownList::Dimmed());
        expected.push_back(entry.size());
    } else {
        QCOMPARE(colour, UnshownList::Normal());
        QCOMPARE(list.TextColour(1), UnshownList::Normal());
    }
    watch.Stop();
    if (kAllocationsWatched) {
        QVERIFY2(watch.Largest() <= std::size_t{PATH_MAX},
                 qPrintable(QStringLiteral("a block of %1 bytes").arg(watch.Largest())));
        // A checked path is kept once, for the queue, the check and what is known alike.
        QCOMPARE(watch.PathSized(), checked ? 1 : 0);
    }
    std::sort(expected.begin(), expected.end());
    QCOMPARE(probe.Asked(), expected);
}

void MissingFileTest::aHungCheckHoldsUpNothing() {
    // Every check under /hung/ waits until the test ends, as on a mount that stopped answering.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto list = std::make_unique<DimmedList>(
        std::vector<std::string>{"/hung/a", "/hung/b", "/gone/c", "/hung/d", "/gone/e"},
        [released](const std::string& path) {
            if (path.starts_with("/hung/")) {
                released.wait();
                return State::Present;
            }
            return State::Missing;
        });

    // The hung checks are asked for first, so they take threads before the others come.
    for (int row : {0, 1, 3}) {
        QCOMPARE(list->TextColour(row), list->Normal());
    }
    QTRY_COMPARE(list->TextColour(2), list->Dimmed());
    QTRY_COMPARE(list->TextColour(4), list->Dimmed());
    QCOMPARE(list->TextColour(0), list->Normal());

    // The window goes while checks still hang: nothing waits for them.
    QElapsedTimer closing;
    closing.start();
    list.reset();
    QVERIFY(closing.elapsed() < 1000);
    release->set_value();
}

void MissingFileTest::rowsInViewAreAskedAgainOnlyWhileShown_data() {
    QTest::addColumn<bool>("minimize");
    QTest::newRow("window hidden") << false;
    QTest::newRow("window minimized") << true;
}

// What is known stays fresh for seconds, far longer than this test takes: only the refresh asks
// again, and nothing but the answer it brings repaints the row.
void MissingFileTest::rowsInViewAreAskedAgainOnlyWhileShown() {
    QFETCH(bool, minimize);
    constexpr std::chrono::milliseconds kInterval{100};
    auto answer = std::make_shared<std::atomic<State>>(State::Present);
    auto checks = std::make_shared<std::atomic<int>>(0);
    RefreshedList list(
        {"/data/here", "/data/deleted", "DATABASE"},
        [answer, checks](const std::string& path) {
            if (path == "/data/deleted") {
                ++*checks;
            }
            return answer->load();
        },
        kInterval);
    QVERIFY(QTest::qWaitForWindowExposed(&list.window));
    QTRY_VERIFY(*checks >= 1);
    QTRY_VERIFY(list.TextColour(1) != list.Dimmed());
    QCOMPARE(list.Description(1), QStringLiteral("/data/deleted"));
    const QImage undimmed = list.Row(1);

    // The file goes while the window sits idle.
    *answer = State::Missing;
    QTRY_COMPARE_WITH_TIMEOUT(list.TextColour(1), list.Dimmed(), 2000);
    QTRY_VERIFY(list.Row(1) != undimmed);
    QCOMPARE(list.Description(1), QStringLiteral("File not found: /data/deleted"));
    QCOMPARE(list.Description(0), QStringLiteral("File not found: /data/here"));
    QCOMPARE(list.Description(2), QStringLiteral("DATABASE")); // names no file

    // Hidden, the list is asked nothing; shown again, it is.
    if (minimize) {
        list.window.showMinimized();
    } else {
        list.window.hide();
    }
    QTest::qWait(kInterval.count()); // an answer already on its way comes back
    const int checksWhileHidden = *checks;
    QTest::qWait(5 * kInterval.count());
    QCOMPARE(*checks, checksWhileHidden);
    if (minimize) {
        list.window.showNormal();
    } else {
        list.window.show();
    }
    QTRY_VERIFY(*checks > checksWhileHidden);
}

QTEST_MAIN(MissingFileTest)
#include "MissingFileTest.moc"
