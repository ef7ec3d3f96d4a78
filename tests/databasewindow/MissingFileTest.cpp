// Entries whose file is gone are dimmed: what counts as gone, that only rows in view are
// looked up and only once, and that a check that never returns holds up nothing.
#include "support/TestHelpers.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntryListView.h"
#include "databasewindow/FilePresence.h"
#include "databasewindow/MissingFileDelegate.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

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

} // namespace

class MissingFileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void statProbe_data();
    void statProbe();
    void missingEntriesAreDimmed();
    void onlyRowsInViewAreCheckedAndOnlyOnce();
    void aHungCheckHoldsUpNothing();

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

QTEST_MAIN(MissingFileTest)
#include "MissingFileTest.moc"
