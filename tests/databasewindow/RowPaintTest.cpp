// A row painted by the database window's delegate: the text it elides to and the pixels it
// paints, against what the style's own item drawing makes of the same row.
#include "databasewindow/EntryListModel.h"
#include "databasewindow/EntryListView.h"
#include "databasewindow/FilePresence.h"
#include "databasewindow/MissingFileDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QtTest>

#include <memory>
#include <string>

using namespace tessaryn;

namespace {

// Checks a list row in two steps that share one fixture. The first compares the text the delegate
// elides to with a text cut here by rule, using the width the style leaves for it. The second
// renders the row twice into images of equal size, once through the style's own drawing of the
// delegate's option and once through the delegate's paint, and wants identical pixels. Both start
// from the same bare option, so state, rectangle and font agree on the two sides.
const std::string kLongFolders =
    "/home/ann/Documents/Projects/2024/Quarterly reports/Archive/Final/Older/Kept";

// The entries of the table, one a row, in the model's order.
const std::string kEntries[] = {
    "/home/ann/short.txt",
    kLongFolders + "/the report that matters.pdf",
    "/home/ann/Musik/Größen/Übersicht über die Änderungen/Ärger/Straße/Çà/日本語のファイル.txt",
    "/home/ann/caf\xe9/d\xe9j\xe0 vu/\x80\x99 old code page/" + std::string(60, 'q') +
        "/r\xe9sum\xe9.doc",
    "/home/ann/" + std::string(300, 'n'),
    "/" + std::string(5000, 'x') + "/end.txt",
    "noslash" + std::string(200, 'z'),
};
constexpr int kEntryCount = static_cast<int>(std::size(kEntries));

// The table's entries in a list of the database window's kind, the file of one of them gone.
struct PaintedList {
    EntryListModel model;
    // Answers from the path alone, so the result does not depend on the disk of the machine
    // running the test.
    FilePresence presence{[](const std::string& path) {
        return path.find("short") != std::string::npos ? FilePresence::State::Missing
                                                       : FilePresence::State::Present;
    }};
    MissingFileDelegate delegate{model, presence};
    // Declared last, so destroyed first: the view does not own its model or delegate, and both
    // must outlive it.
    EntryListView view;

    PaintedList() {
        for (const std::string& entry : kEntries) {
            model.Append(entry);
        }
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(297, 277);
        view.show();
    }

    [[nodiscard]] QStyleOptionViewItem Base(int row) {
        QStyleOptionViewItem option;
        // Has to come first, since it overwrites the state and rectangle set below.
        option.initFrom(&view);
        option.widget = &view;
        option.textElideMode = Qt::ElideMiddle;
        // Moved to the origin, so the row fills an image of exactly its own size wherever it lies
        // in the list.
        option.rect = QRect(QPoint(0, 0), view.visualRect(model.index(row, 0)).size());
        option.state |= QStyle::State_Enabled | QStyle::State_Active;
        return option;
    }
};

// The option an ordinary delegate gives a row: its whole text, nothing cut.
class PlainDelegate final : public QStyledItemDelegate {
public:
    [[nodiscard]] QStyleOptionViewItem OptionFor(const QModelIndex& index,
                                                 QStyleOptionViewItem option) const {
        // Protected in the base class, which is why a subclass is needed to reach it.
        initStyleOption(&option, index);
        return option;
    }
};

QImage Blank(const QStyleOptionViewItem& option) {
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // A new image holds undefined pixels; with one fill for both, spots that neither side paints
    // compare equal.
    image.fill(Qt::magenta);
    return image;
}

} // namespace

class RowPaintTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills the table, then its partner
    // runs once per table row.
    void elidedTextKeepsTheFileName_data();
    void elidedTextKeepsTheFileName();
    void rowsLookAsTheStyleDrawsThem_data();
    void rowsLookAsTheStyleDrawsThem();
};

void RowPaintTest::elidedTextKeepsTheFileName_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("rule"); // whole, folders cut, or middle cut
    QTest::newRow("short: whole") << 0 << QStringLiteral("whole");
    QTest::newRow("long path: folders cut") << 1 << QStringLiteral("folders");
    QTest::newRow("UTF-8: folders cut") << 2 << QStringLiteral("folders");
    QTest::newRow("invalid UTF-8: folders cut") << 3 << QStringLiteral("folders");
    QTest::newRow("a name longer than the row: its middle cut") << 4 << QStringLiteral("middle");
    QTest::newRow("folders over 4 KiB: cut") << 5 << QStringLiteral("middle");
    QTest::newRow("no slash: its middle cut") << 6 << QStringLiteral("middle");
}

// The width the text is elided to is the room the style gives the text with the text in it,
// less its margins and a pixel spare.
void RowPaintTest::elidedTextKeepsTheFileName() {
    QFETCH(int, row);
    QFETCH(QString, rule);
    PaintedList list;
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    const QModelIndex index = list.model.index(row, 0);
    const QStyleOptionViewItem full = PlainDelegate().OptionFor(index, list.Base(row));
    const QStyle* style = list.view.style();
    // With a focus margin of 2 and a text rectangle 290 wide, for example, margin is 3 and width
    // is 290 - 6 - 1 = 283.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list.view) + 1;
    const int width =
        style->subElementRect(QStyle::SE_ItemViewItemText, &full, &list.view).width() - 2 * margin -
        1;
    const QFontMetrics& metrics = full.fontMetrics;
    const QString& text = full.text;
    QString expected = text;
    if (rule == QLatin1String("folders")) {
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        // Keeps the slash with the name, so the ellipsis lands just before it, as in
        // "/home/ann/Doc…/name.pdf". Entries under this rule must contain a slash.
        const QString name = text.mid(slash);
        expected = metrics.elidedText(text.left(slash), Qt::ElideRight,
                                      width - metrics.horizontalAdvance(name)) +
                   name;
    } else if (rule == QLatin1String("middle")) {
        expected = metrics.elidedText(text, Qt::ElideMiddle, width);
    }
    const QString shown = list.delegate.OptionFor(index, list.Base(row)).text;
    QCOMPARE(shown, expected);
    // Without this, an entry that happened to fit would pass under a cutting rule, because eliding
    // returns a fitting text unchanged.
    QCOMPARE(shown == text, rule == QLatin1String("whole"));
    QVERIFY(rule == QLatin1String("whole") || metrics.horizontalAdvance(shown) <= width);
}

void RowPaintTest::rowsLookAsTheStyleDrawsThem_data() {
    QTest::addColumn<QString>("styleName");
    QTest::addColumn<int>("state");
    // Kept apart from the state, whose bits are only added: Base already sets the active flag, so
    // an inactive window needs it cleared.
    QTest::addColumn<bool>("active"); // the window's
    const QStyle::State selected = QStyle::State_Selected;
    const QStyle::State focus = QStyle::State_HasFocus | QStyle::State_Selected;
    for (const QString& styleName : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        const QByteArray name = styleName.toUtf8();
        QTest::addRow("%s, plain", name.constData()) << styleName << 0 << true;
        QTest::addRow("%s, selected", name.constData()) << styleName << int(selected) << true;
        QTest::addRow("%s, current and selected", name.constData())
            << styleName << int(focus) << true;
        QTest::addRow("%s, current", name.constData())
            << styleName << int(QStyle::State_HasFocus) << true;
        QTest::addRow("%s, mouse over", name.constData())
            << styleName << int(QStyle::State_MouseOver) << true;
        QTest::addRow("%s, selected, window inactive", name.constData())
            << styleName << int(selected) << false;
    }
}

// Every row of the table, dimmed where its file is gone, with the style's own item drawing
// of the same option as the reference.
void RowPaintTest::rowsLookAsTheStyleDrawsThem() {
    QFETCH(QString, styleName);
    QFETCH(int, state);
    QFETCH(bool, active);
    // Declared before the list because setStyle takes no ownership: the view must be gone before
    // its style is deleted.
    const std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
    QVERIFY(style != nullptr);
    PaintedList list;
    list.view.setStyle(style.get());
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    for (int row = 0; row < kEntryCount; ++row) {
        QStyleOptionViewItem base = list.Base(row);
        base.state |= QStyle::State(state);
        base.state.setFlag(QStyle::State_Active, active);
        const QModelIndex index = list.model.index(row, 0);
        QImage expected = Blank(base);
        {
            // The inner block ends the painter before the image is compared.
            QPainter painter(&expected);
            // The elided text and any dimming are already in this option, so this test is about
            // the drawing; the text itself is checked by elidedTextKeepsTheFileName.
            const QStyleOptionViewItem option = list.delegate.OptionFor(index, base);
            style->drawControl(QStyle::CE_ItemViewItem, &option, &painter, &list.view);
        }
        QImage painted = Blank(base);
        {
            QPainter painter(&painted);
            // Gets the bare option, not the prepared one, so paint has to work out the text and
            // look by itself.
            list.delegate.paint(&painter, base, index);
        }
        // An exact comparison with no tolerance; the first differing row ends the run for this
        // style and state.
        QVERIFY2(painted == expected, qPrintable(QStringLiteral("row %1").arg(row)));
    }
}

QTEST_MAIN(RowPaintTest)
#include "RowPaintTest.moc"
