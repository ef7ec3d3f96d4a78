// Type to find: what counts as a match, the search thread, and the find field driven by real
// key and mouse events on a shown list.
#include "databasewindow/TypeToFind.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntryListView.h"
#include "databasewindow/EntrySearch.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace tessaryn;

namespace {

std::string Numbered(int i) {
    return "/home/ann/Music/track " + std::to_string(i) + ".mp3";
}

// A window with the list and one button with an access key beside it, shown and active.
struct FindFixture {
    // First, so that it goes last: a search still running reads it until the view is gone.
    EntryListModel model;
    QWidget window;
    EntryListView* view = new EntryListView(&window);
    QPushButton* button = new QPushButton(QStringLiteral("&Remove"), &window);
    TypeToFind* find = nullptr;
    int clicks = 0;
    int letterShortcuts = 0;
    // The selected row each time the find field asked for the entry to be opened.
    std::vector<int> opened;

    explicit FindFixture(const std::vector<std::string>& entries) {
        for (const std::string& entry : entries) {
            model.Append(entry);
        }
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(button);
        view->setModel(&model);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setUniformItemSizes(true);
        find = new TypeToFind(*view, model, [this] { opened.push_back(SelectedRow()); });
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // A shortcut on a plain letter, the kind a typed letter must never set off.
        auto* letter = new QAction(&window);
        letter->setShortcut(QKeySequence(Qt::Key_R));
        window.addAction(letter);
        QObject::connect(letter, &QAction::triggered, [this] { ++letterShortcuts; });
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        view->setFocus();
        if (!QTest::qWaitForWindowActive(&window)) {
            qWarning("the window did not become active");
        }
    }

    [[nodiscard]] int SelectedRow() const {
        const QModelIndexList selected = view->selectionModel()->selectedIndexes();
        return selected.size() == 1 ? selected.constFirst().row() : -1;
    }

    void Select(int row) const {
        view->selectionModel()->setCurrentIndex(model.index(row, 0),
                                                QItemSelectionModel::ClearAndSelect);
    }

    [[nodiscard]] QLineEdit& Field() const { return *find->Field(); }

    // Whether the row is shown whole in the list and lies wholly above the open find field,
    // both taken in the window's coordinates.
    [[nodiscard]] bool ShownAboveTheField(int row, QString* where) const {
        const QRect rect = view->visualRect(model.index(row, 0));
        const QRect shown(view->viewport()->mapTo(&window, rect.topLeft()), rect.size());
        const QRect list(view->viewport()->mapTo(&window, QPoint(0, 0)), view->viewport()->size());
        const QRect field(Field().mapTo(&window, QPoint(0, 0)), Field().size());
        *where = QStringLiteral("row %1 at %2..%3, list %4..%5, field %6..%7")
                     .arg(row)
                     .arg(shown.top())
                     .arg(shown.bottom())
                     .arg(list.top())
                     .arg(list.bottom())
                     .arg(field.top())
                     .arg(field.bottom());
        return Field().isVisible() && rect.isValid() && shown.top() >= list.top() &&
               shown.bottom() <= list.bottom() && shown.bottom() < field.top();
    }
};

// 10,002 entries; those at kNeedles name a "needle", all of them near the end.
constexpr int kLongList = 10'002;
const std::vector<int> kNeedles = {9'990, 9'995, 10'000};

std::vector<std::string> LongList() {
    std::vector<std::string> entries;
    for (int i = 0; i < kLongList; ++i) {
        entries.push_back(std::find(kNeedles.begin(), kNeedles.end(), i) != kNeedles.end()
                              ? "/home/ann/sewing/needle " + std::to_string(i) + ".txt"
                              : Numbered(i));
    }
    return entries;
}

// Two million rows, as a load leaves them: in chunks.
constexpr int kChunks = 16;
constexpr int kPerChunk = 125'000;

void FillInChunks(EntryListModel& model) {
    for (int c = 0; c < kChunks; ++c) {
        EntryChunk chunk;
        for (int i = 0; i < kPerChunk; ++i) {
            chunk.Append(Numbered(c * kPerChunk + i));
        }
        model.AppendChunk(std::move(chunk));
    }
}

// Until the search's thread holds the list; a search through every row lasts far longer than
// the thread takes to start.
// Starts the search until this thread sees it reading the list: shared out among the cores, a
// search through two million entries can end between two looks of a thread the system let wait.
bool StartAndSeeItSearching(EntrySearch& search, const EntryListModel& model, int from) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        search.Start(QStringLiteral("no such entry"), from, EntrySearch::Direction::Forward);
        const auto look = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < look) {
            if (model.Use().Searching()) {
                return true;
            }
            std::this_thread::yield();
        }
        search.Stop();
    }
    return false;
}

const std::vector<std::string> kPaths = {
    "DATABASE",          "/home/ann/Notes.txt", "/home/ann/café.txt", "/home/ann/notes-old.txt",
    "/srv/music/a.flac", "/home/ann/NOTES.md",  "/srv/caf\xe9.doc"};

} // namespace

class TypeToFindTest : public QObject {
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void searchWrapsInBothDirections_data();
    void searchWrapsInBothDirections();
    void onlyTheLastSearchReportsAndRowChangesStopIt();
    void aChunkAppendedDuringASearchWaitsForIt();
    void stopWaitsUntilTheThreadReadsNoEntry();
    void typingSelectsAndRefines();
    void nextPreviousAndNoMatch();
    void escapeOrAClickElsewhereCloses();
    void matchesStayAboveTheFieldAndWrappingShows();
    void returnOpensTheMatchAndCloses();
    void f3WithTheFieldClosedFindsTheLastTextAgain();
    void plainLettersNeverReachAccessKeys();
};

void TypeToFindTest::matches_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("letter case ignored")
        << QByteArray("/home/Ann/Notes.TXT") << "ann/notes.txt" << true;
    QTest::newRow("inside the path") << QByteArray("/a/b/report 2024.pdf") << "t 20" << true;
    QTest::newRow("not there") << QByteArray("/a/b/c") << "d" << false;
    // The ends of the alphabet fold too; the signs beside them do not.
    QTest::newRow("A and Z in the entry") << QByteArray("/m/JAZZ.mp3") << "jazz" << true;
    QTest::newRow("A and Z typed") << QByteArray("/m/jazz.mp3") << "JAZZ" << true;
    QTest::newRow("Z first in the entry") << QByteArray("/Zoo") << "zoo" << true;
    QTest::newRow("the sign before A") << QByteArray("/a`") << "A@" << false;
    QTest::newRow("the sign after Z") << QByteArray("/b{") << "B[" << false;
    QTest::newRow("accented letter, other case")
        << QByteArray("/m/Café.txt") << QStringLiteral("CAFÉ") << true;
    QTest::newRow("Windows-1252 entry")
        << QByteArray("/m/caf\xe9") << QStringLiteral("Café") << true;
    // U+4E2D: Latin-1 has no such letter, and its low byte is "-".
    QTest::newRow("letter outside Latin-1 against ASCII bytes")
        << QByteArray("/a?-b") << QStringLiteral("中") << false;
    QTest::newRow("ASCII text in a UTF-8 entry")
        << QByteArray("/m/Caf\xc3\xa9 Noir.txt") << "noir" << true;
    QTest::newRow("ASCII text not in a UTF-8 entry")
        << QByteArray("/m/Caf\xc3\xa9 Noir.txt") << "blanc" << false;
    QTest::newRow("ASCII text in a Windows-1252 entry")
        << QByteArray("/m/caf\xe9 NOIR") << "noir" << true;
    // The Kelvin sign and the long s fold to "k" and "s".
    QTest::newRow("Kelvin sign") << QByteArray("/m/5 \xe2\x84\xaa.txt") << "5 k" << true;
    QTest::newRow("long s") << QByteArray("/m/Mi\xc5\xbf\xc5\xbf"
                                          "e")
                            << "MISSE" << true;
    QTest::newRow("in the shown start of a long entry")
        << (QByteArray("/x") + QByteArray(5000, 'a')) << "/XA" << true;
    QTest::newRow("past the shown 4 KiB")
        << (QByteArray(5000, 'a') + "needle") << "needle" << false;
    QTest::newRow("empty text") << QByteArray("/a") << "" << true;
}

void TypeToFindTest::matches() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(EntrySearch::Matches(entry.toStdString(), text), matches);
}

void TypeToFindTest::searchWrapsInBothDirections_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("found");
    QTest::newRow("forward from a match") << "notes" << 1 << true << 1;
    QTest::newRow("forward past it") << "notes" << 2 << true << 3;
    QTest::newRow("forward wraps to the start") << "notes" << 6 << true << 1;
    QTest::newRow("backward") << "notes" << 4 << false << 3;
    QTest::newRow("backward wraps to the end") << "notes" << 0 << false << 5;
    QTest::newRow("no match") << "zebra" << 0 << true << -1;
}

void TypeToFindTest::searchWrapsInBothDirections() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(bool, forward);
    QFETCH(int, found);
    EntryListModel model;
    for (const std::string& entry : kPaths) {
        model.Append(entry);
    }
    EntrySearch search(model);
    QSignalSpy spy(&search, &EntrySearch::Found);
    search.Start(text, start,
                 forward ? EntrySearch::Direction::Forward : EntrySearch::Direction::Backward);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.takeFirst().at(0).toInt(), found);

    // A result that arrives after a newer search started is dropped.
    search.Start(QStringLiteral("notes"), 0, EntrySearch::Direction::Forward);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    search.Start(QStringLiteral("zebra"), 0, EntrySearch::Direction::Forward);
    QVERIFY(spy.wait(5000));
    QTest::qWait(50);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.takeFirst().at(0).toInt(), -1);
}

void TypeToFindTest::onlyTheLastSearchReportsAndRowChangesStopIt() {
    constexpr int kRows = 2'000'000;
    EntryListModel model;
    std::vector<std::string> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        rows.push_back(Numbered(i));
    }
    model.AppendEntries(rows);
    rows.clear();
    EntrySearch search(model);
    QSignalSpy spy(&search, &EntrySearch::Found);

    // A search through every row, then rows change under it: the change waits for the worker
    // to stop, and the stopped search never reports.
    search.Start(QStringLiteral("no such entry"), 0, EntrySearch::Direction::Forward);
    model.Append("/the/new last entry");
    model.RemoveAt(0);
    search.Start(QStringLiteral("no such entry"), 0, EntrySearch::Direction::Forward);
    search.Start(QStringLiteral("TRACK 1999999."), 0, EntrySearch::Direction::Forward);
    search.Start(QStringLiteral("new LAST"), 0, EntrySearch::Direction::Forward);
    QVERIFY(spy.wait(10000));
    QTest::qWait(50);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), kRows - 1);
}

// A load's chunk joins the list while a search reads it. Nothing of the list may change before
// the search has stopped, not even the room made for the chunk: the tsan preset sees it, and so
// does the list's own check.
void TypeToFindTest::aChunkAppendedDuringASearchWaitsForIt() {
    EntryListModel model;
    FillInChunks(model);
    EntrySearch search(model);
    QSignalSpy spy(&search, &EntrySearch::Found);
    QVERIFY(StartAndSeeItSearching(search, model, 0));

    EntryChunk appended;
    appended.Append("/the/appended entry");
    model.AppendChunk(std::move(appended));

    search.Start(QStringLiteral("APPENDED"), 0, EntrySearch::Direction::Forward);
    QVERIFY(spy.wait(10000));
    QTest::qWait(50);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), kChunks * kPerChunk);
}

// Stop returns only once the thread reads no entry, so the list may change right after it.
// Caught here however the thread is scheduled: the search is seen reading first.
void TypeToFindTest::stopWaitsUntilTheThreadReadsNoEntry() {
    EntryListModel model;
    FillInChunks(model);
    EntrySearch search(model);
    QSignalSpy spy(&search, &EntrySearch::Found);
    for (int round = 0; round < 10; ++round) {
        QVERIFY(StartAndSeeItSearching(search, model, round));
        search.Stop();
        QVERIFY2(!model.Use().Searching(), "Stop returned while the search still read entries");
    }
    model.Append("/after the stop");
    QTest::qWait(50);
    QCOMPARE(spy.size(), 0); // a stopped search never reports
}

void TypeToFindTest::typingSelectsAndRefines() {
    FindFixture fixture(kPaths);
    QVERIFY(!fixture.Field().isVisible());

    QTest::keyClick(fixture.view, Qt::Key_N, Qt::NoModifier);
    QTRY_VERIFY(fixture.Field().isVisible());
    QCOMPARE(fixture.Field().text(), QStringLiteral("n"));
    QVERIFY(fixture.Field().hasFocus());
    // Over the list's lower edge.
    QVERIFY(fixture.Field().geometry().bottom() >= fixture.view->height() - 4);
    QTRY_COMPARE(fixture.SelectedRow(), 1); // "/home/ann/Notes.txt"

    QTest::keyClicks(&fixture.Field(), QStringLiteral("otes-"));
    QTRY_COMPARE(fixture.SelectedRow(), 3);
    QTest::keyClick(&fixture.Field(), Qt::Key_Backspace);
    // "notes" still matches the selected row, so the selection stays.
    QTest::qWait(50);
    QCOMPARE(fixture.SelectedRow(), 3);
    QVERIFY(!fixture.find->NothingFound());
}

void TypeToFindTest::nextPreviousAndNoMatch() {
    FindFixture fixture(kPaths);
    // Keys that still reach the list while the field opens go into the field.
    QTest::keyClicks(fixture.view, QStringLiteral("CAF"));
    QCOMPARE(fixture.Field().text(), QStringLiteral("CAF"));
    QTRY_COMPARE(fixture.SelectedRow(), 2);
    QTest::keyClick(&fixture.Field(), Qt::Key_Down);
    QTRY_COMPARE(fixture.SelectedRow(), 6); // the Windows-1252 name
    QTest::keyClick(&fixture.Field(), Qt::Key_F3);
    QTRY_COMPARE(fixture.SelectedRow(), 2); // wrapped round
    QTest::keyClick(&fixture.Field(), Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE(fixture.SelectedRow(), 6);
    const QColor untinted = fixture.Field().palette().color(QPalette::Base);

    QTest::keyClick(&fixture.Field(), Qt::Key_Z);
    QTRY_VERIFY(fixture.find->NothingFound());
    QCOMPARE(fixture.SelectedRow(), 6);
    QVERIFY(fixture.Field().palette().color(QPalette::Base) != untinted);
    QTest::keyClick(&fixture.Field(), Qt::Key_Backspace);
    QTRY_VERIFY(!fixture.find->NothingFound());
    QCOMPARE(fixture.Field().palette().color(QPalette::Base), untinted);
}

void TypeToFindTest::escapeOrAClickElsewhereCloses() {
    FindFixture fixture(kPaths);
    QTest::keyClick(fixture.view, Qt::Key_S);
    QTRY_VERIFY(fixture.Field().isVisible());
    QTest::keyClick(&fixture.Field(), Qt::Key_Escape);
    QVERIFY(!fixture.Field().isVisible());
    QVERIFY(fixture.view->hasFocus());

    // Reopened, the field starts from the new key only.
    QTest::keyClick(fixture.view, Qt::Key_A);
    QTRY_VERIFY(fixture.Field().isVisible());
    QCOMPARE(fixture.Field().text(), QStringLiteral("a"));
    fixture.button->setFocus(Qt::MouseFocusReason);
    QVERIFY(!fixture.Field().isVisible());
}

void TypeToFindTest::plainLettersNeverReachAccessKeys() {
    FindFixture fixture(kPaths);
    QTest::keyClick(fixture.view, Qt::Key_R, Qt::NoModifier);
    QTRY_VERIFY(fixture.Field().isVisible());
    QTest::keyClick(&fixture.Field(), Qt::Key_R, Qt::NoModifier);
    QCOMPARE(fixture.Field().text(), QStringLiteral("rr"));
    // A button clicks a little after its access key; give it the time to show a fault.
    QTest::qWait(300);
    QCOMPARE(fixture.clicks, 0);
    QCOMPARE(fixture.letterShortcuts, 0);

    QTest::keyClick(&fixture.Field(), Qt::Key_Escape);
    QTest::keyClick(fixture.view, Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(fixture.clicks, 1);
    QVERIFY(!fixture.Field().isVisible());
}

// Every match is scrolled to the list's last row in view, the place the field would cover.
void TypeToFindTest::matchesStayAboveTheFieldAndWrappingShows() {
    FindFixture fixture(LongList());
    QString where;
    QTest::keyClicks(fixture.view, QStringLiteral("needle"));
    QTRY_COMPARE(fixture.SelectedRow(), kNeedles[0]);
    QVERIFY2(fixture.ShownAboveTheField(kNeedles[0], &where), qPrintable(where));
    QCOMPARE(fixture.find->WrapNote(), QString());

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        QString note;
    };
    const std::vector<Step> steps = {
        {Qt::Key_F3, Qt::NoModifier, kNeedles[1], {}},
        {Qt::Key_Down, Qt::NoModifier, kNeedles[2], {}},
        {Qt::Key_F3, Qt::NoModifier, kNeedles[0], QStringLiteral("Wrapped to the top")},
        {Qt::Key_Down, Qt::NoModifier, kNeedles[1], {}},
        {Qt::Key_Up, Qt::NoModifier, kNeedles[0], {}},
        {Qt::Key_F3, Qt::ShiftModifier, kNeedles[2], QStringLiteral("Wrapped to the bottom")},
        {Qt::Key_Up, Qt::NoModifier, kNeedles[1], {}},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&fixture.Field(), step.key, step.modifiers);
        QTRY_COMPARE(fixture.SelectedRow(), step.row);
        QVERIFY2(fixture.ShownAboveTheField(step.row, &where), qPrintable(where));
        QCOMPARE(fixture.find->WrapNote(), step.note);
        // A screen reader hears it too.
        QCOMPARE(fixture.Field().accessibleDescription(), step.note);
    }
    // The note is drawn beside the text, not over it.
    QTest::keyClick(&fixture.Field(), Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE(fixture.SelectedRow(), kNeedles[0]);
    QTest::keyClick(&fixture.Field(), Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE(fixture.find->WrapNote(), QStringLiteral("Wrapped to the bottom"));
    const auto* note = fixture.Field().findChild<QLabel*>(QStringLiteral("findWrapNote"));
    QVERIFY(note != nullptr && note->isVisible());
    QVERIFY(fixture.Field().textMargins().right() >= note->width());

    // A larger font makes a higher field, and the list gives up as much more.
    const int fieldHeight = fixture.Field().height();
    QFont larger = fixture.view->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    fixture.view->setFont(larger);
    QTRY_VERIFY(fixture.Field().height() > fieldHeight);
    QCOMPARE(fixture.view->viewport()->geometry().bottom() + 1, fixture.Field().geometry().top());

    // Closed, the field gives the rows back.
    const int withField = fixture.view->viewport()->height();
    QTest::keyClick(&fixture.Field(), Qt::Key_Escape);
    QVERIFY(!fixture.Field().isVisible());
    QCOMPARE(fixture.view->viewport()->height(), withField + fixture.Field().height());
}

void TypeToFindTest::returnOpensTheMatchAndCloses() {
    FindFixture fixture(LongList());
    // Return right after the last key, before that key's match has come back: the match opens.
    QTest::keyClicks(fixture.view, QStringLiteral("needle"));
    QTest::keyClick(&fixture.Field(), Qt::Key_Return);
    QTRY_COMPARE(fixture.opened, std::vector<int>{kNeedles[0]});
    QVERIFY(!fixture.Field().isVisible());
    QVERIFY(fixture.view->hasFocus());
    QCOMPARE(fixture.SelectedRow(), kNeedles[0]);

    // The next match, then Return once it shows.
    QTest::keyClicks(fixture.view, QStringLiteral("needle 99"));
    QTRY_COMPARE(fixture.SelectedRow(), kNeedles[0]);
    QTest::keyClick(&fixture.Field(), Qt::Key_Down);
    QTRY_COMPARE(fixture.SelectedRow(), kNeedles[1]);
    QTest::keyClick(&fixture.Field(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(fixture.opened, (std::vector<int>{kNeedles[0], kNeedles[1]}));
    QVERIFY(!fixture.Field().isVisible());

    // With nothing found the selection is an earlier match: Return only closes.
    QTest::keyClicks(fixture.view, QStringLiteral("no such thing"));
    QTRY_VERIFY(fixture.find->NothingFound());
    QTest::keyClick(&fixture.Field(), Qt::Key_Return);
    QVERIFY(!fixture.Field().isVisible());
    QTest::qWait(50);
    QCOMPARE(fixture.opened.size(), 2u);

    // Nor while searching is not allowed (a load runs): the text typed since found nothing yet.
    QTest::keyClicks(fixture.view, QStringLiteral("needle"));
    QTRY_COMPARE(fixture.SelectedRow(), kNeedles[1]);
    const ListUse::Hold loading(fixture.model.Use(), ListUse::Kind::Load);
    QTest::keyClicks(&fixture.Field(), QStringLiteral(" 1"));
    QTest::keyClick(&fixture.Field(), Qt::Key_Return);
    QVERIFY(!fixture.Field().isVisible());
    QTest::qWait(50);
    QCOMPARE(fixture.opened.size(), 2u);
}

void TypeToFindTest::f3WithTheFieldClosedFindsTheLastTextAgain() {
    FindFixture fixture(LongList());
    // Nothing was looked for yet: F3 opens nothing.
    QTest::keyClick(fixture.view, Qt::Key_F3);
    QVERIFY(!fixture.Field().isVisible());

    QTest::keyClicks(fixture.view, QStringLiteral("needle"));
    QTRY_COMPARE(fixture.SelectedRow(), kNeedles[0]);
    QTest::keyClick(&fixture.Field(), Qt::Key_Escape);
    QVERIFY(!fixture.Field().isVisible());

    QString where;
    QTest::keyClick(fixture.view, Qt::Key_F3);
    QVERIFY(fixture.Field().isVisible());
    QCOMPARE(fixture.Field().text(), QStringLiteral("needle"));
    QTRY_COMPARE(fixture.SelectedRow(), kNeedles[1]);
    QVERIFY2(fixture.ShownAboveTheField(kNeedles[1], &where), qPrintable(where));

    // Shift+F3 goes back, after the field was closed by a click elsewhere.
    fixture.button->setFocus(Qt::MouseFocusReason);
    QVERIFY(!fixture.Field().isVisible());
    fixture.view->setFocus();
    QTest::keyClick(fixture.view, Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE(fixture.SelectedRow(), kNeedles[0]);
    QCOMPARE(fixture.Field().text(), QStringLiteral("needle"));
    QVERIFY(fixture.opened.empty());
}

QTEST_MAIN(TypeToFindTest)
#include "TypeToFindTest.moc"
