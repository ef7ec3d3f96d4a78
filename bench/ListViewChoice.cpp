// Which list view holds millions of rows without laying each one out: one view kind and one row
// count per run, so the memory figure is the process's own.
//   bench_listview <listview-batched|listview-singlepass|tableview|entrylistview> <rows>
// Prints the time to the first paint, the time until End (pressed at the first paint and again
// whenever the view dropped it) shows the last row, the longest turn of the event loop in that
// time, and the resident memory the view added.
#include "WindowDriver.h"

#include "databasewindow/EntryListView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QListView>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Rows made up when asked for, so the view's own memory is all that grows.
class MadeUpRows final : public QAbstractListModel {
public:
    explicit MadeUpRows(int rows) : rows_(rows) {}
    [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : rows_;
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) {
            return {};
        }
        return QStringLiteral("/home/user/Documents/folder%1/file-%2.txt")
            .arg(index.row() % 20'000)
            .arg(index.row());
    }

private:
    int rows_;
};

long ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

std::unique_ptr<QAbstractItemView> MakeView(const std::string& kind) {
    if (kind == "listview-batched" || kind == "listview-singlepass") {
        auto view = std::make_unique<QListView>();
        view->setUniformItemSizes(true);
        if (kind == "listview-batched") {
            view->setLayoutMode(QListView::Batched);
            view->setBatchSize(50'000);
        }
        return view;
    }
    if (kind == "tableview") {
        auto view = std::make_unique<QTableView>();
        view->horizontalHeader()->hide();
        view->horizontalHeader()->setStretchLastSection(true);
        view->verticalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 2);
        view->setShowGrid(false);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        return view;
    }
    if (kind == "entrylistview") {
        return std::make_unique<tessaryn::EntryListView>();
    }
    std::fprintf(stderr, "unknown view kind %s\n", kind.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_listview <kind> <rows>\n", stderr);
        return 1;
    }
    const std::string kind = argv[1];
    const int rows = std::atoi(argv[2]);
    tessaryn::bench::UseOffscreenUnlessSet();
    QApplication application(argc, argv);
    MadeUpRows model(rows);
    auto view = MakeView(kind);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->resize(297, 277);
    // Fonts and the style are loaded by a first window, so they count for no view.
    {
        QWidget warmUp;
        warmUp.show();
        tessaryn::bench::WaitForPaint(warmUp);
    }
    const long before = ResidentKib();

    QElapsedTimer clock;
    clock.start();
    view->setModel(&model);
    view->show();
    tessaryn::bench::WaitForPaint(*view->viewport());
    const double firstPaint = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    const QModelIndex last = model.index(rows - 1, 0);
    qint64 longestTurn = 0;
    int presses = 0;
    for (;;) {
        if (view->currentIndex() != last) {
            // A table's End goes to the last column; Ctrl+End goes to the last row.
            QTest::keyClick(view.get(), Qt::Key_End,
                            kind == "tableview" ? Qt::ControlModifier : Qt::NoModifier);
            ++presses;
        }
        const QRect shown = view->visualRect(last);
        if (view->currentIndex() == last && shown.isValid() &&
            view->viewport()->rect().contains(shown.center())) {
            break;
        }
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        longestTurn = std::max(longestTurn, turn.nsecsElapsed());
    }
    tessaryn::bench::WaitForPaint(*view->viewport());
    const double endShown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const long after = ResidentKib();
    std::printf("%s rows %d first_paint_ms %.1f end_shown_ms %.1f end_presses %d "
                "longest_turn_ms %.1f added_rss_kib %ld\n",
                kind.c_str(), rows, firstPaint, endShown, presses,
                static_cast<double>(longestTurn) / 1e6, after - before);
    return 0;
}
