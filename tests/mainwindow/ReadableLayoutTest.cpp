#include "support/Session.h"

#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"
#include "platform/LayoutScale.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

struct Place {
    const char* control;
    QRect geometry;
};

// Where each window's controls stand at the default font, in client-area pixels.
const QSize kMainClient(447, 250);
const std::vector<Place> kMainPlaces = {
    {"Command1", QRect(120, 32, 177, 25)},
    {"Command2", QRect(120, 80, 177, 25)},
    {"Command3", QRect(120, 128, 177, 25)},
    {"Command4", QRect(120, 176, 177, 25)},
};
const QSize kDatabaseClient(445, 280);
const std::vector<Place> kDatabasePlaces = {
    {"List1", QRect(0, 0, 297, 277)},       {"Command1", QRect(312, 8, 129, 25)},
    {"Command2", QRect(312, 40, 129, 25)},  {"Command5", QRect(312, 72, 129, 25)},
    {"Command6", QRect(312, 104, 129, 25)}, {"Command4", QRect(312, 216, 129, 25)},
    {"Command3", QRect(312, 248, 129, 25)},
};
const QSize kPicture(500, 350); // the main window's background, drawn from the top-left corner

QWidget& Control(const QWidget& window, const char* name) {
    return *Named<QWidget>(window, name);
}

// The room the caption needs as the style draws a push button: the text, and the style's margin
// and frame on each side.
QSize Needed(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    const int margins =
        button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button) +
        2 * button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
    const QFontMetrics metrics = button.fontMetrics();
    const QString text = QString(button.text()).remove(QLatin1Char('&'));
    return QSize(metrics.horizontalAdvance(text) + margins, metrics.height() + margins);
}

// Where the caption's pixels are: the button drawn with its caption against it drawn without,
// in the button's own device-independent pixels. Empty when they draw alike.
QRect CaptionInk(QPushButton& button) {
    const QPixmap withCaption = button.grab();
    const QString caption = button.text();
    button.setText(QString());
    const QPixmap without = button.grab();
    button.setText(caption);
    const QImage a = withCaption.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage b = without.toImage().convertToFormat(QImage::Format_ARGB32);
    QRect ink;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    if (ink.isNull()) {
        return ink;
    }
    const double ratio = withCaption.devicePixelRatio();
    const int left = static_cast<int>(std::floor(ink.left() / ratio));
    const int top = static_cast<int>(std::floor(ink.top() / ratio));
    const int right = static_cast<int>(std::ceil((ink.right() + 1) / ratio)) - 1;
    const int bottom = static_cast<int>(std::ceil((ink.bottom() + 1) / ratio)) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The area the style draws a caption into, cutting off what does not fit.
QRect LabelArea(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
}

// Every caption fits its button with the style's margins, and none of it is cut off when drawn.
// Gives the least room to spare on any button, either way, in pixels.
int CheckCaptionsFit(QWidget& window) {
    int leastSpare = INT_MAX;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        const QString name = button->text();
        const QSize needed = Needed(*button);
        const QRect contents = button->contentsRect();
        if (needed.width() > contents.width() || needed.height() > contents.height()) {
            qWarning("%s needs %dx%d and has %dx%d", qPrintable(name), needed.width(),
                     needed.height(), contents.width(), contents.height());
            return -1;
        }
        leastSpare = std::min(
            {leastSpare, contents.width() - needed.width(), contents.height() - needed.height()});
        const QRect ink = CaptionInk(*button);
        const QRect area = LabelArea(*button);
        if (ink.isNull() || ink.left() <= area.left() || ink.right() >= area.right() ||
            ink.top() <= area.top() || ink.bottom() >= area.bottom()) {
            qWarning("%s is drawn at %d,%d %dx%d, cut off by its label area %d,%d %dx%d",
                     qPrintable(name), ink.x(), ink.y(), ink.width(), ink.height(), area.x(),
                     area.y(), area.width(), area.height());
            return -1;
        }
    }
    return leastSpare;
}

// One scale for the whole window: the client area and every control grown alike from their
// places at the default font (to a pixel, for rounding), and every control inside the client area.
void CheckOneScale(const QWidget& window, QSize client, const std::vector<Place>& places) {
    const QWidget& area = *static_cast<const QMainWindow&>(window).centralWidget();
    const double scale = double(area.width()) / client.width();
    QVERIFY2(std::abs(area.height() - client.height() * scale) <= 1.0,
             qPrintable(QStringLiteral("client area %1x%2 at a scale of %3")
                            .arg(area.width())
                            .arg(area.height())
                            .arg(scale)));
    for (const Place& place : places) {
        const QRect actual = Control(window, place.control).geometry();
        const QRectF expected(place.geometry.x() * scale, place.geometry.y() * scale,
                              place.geometry.width() * scale, place.geometry.height() * scale);
        QVERIFY2(std::abs(actual.x() - expected.x()) <= 1.0 &&
                     std::abs(actual.y() - expected.y()) <= 1.0 &&
                     std::abs(actual.width() - expected.width()) <= 1.0 &&
                     std::abs(actual.height() - expected.height()) <= 1.0,
                 place.control);
        QVERIFY2(area.rect().contains(actual), place.control);
    }
}

void CheckDefaultPlaces(const QWidget& window, QSize client, const std::vector<Place>& places) {
    QCOMPARE(static_cast<const QMainWindow&>(window).centralWidget()->size(), client);
    for (const Place& place : places) {
        QCOMPARE(Control(window, place.control).geometry(), place.geometry);
    }
}

// The picture covers the client area, so it never repeats, and grows with the layout.
void CheckPicture(const frmMain& window) {
    const QWidget& area = *window.centralWidget();
    const QPixmap picture = area.palette().brush(QPalette::Window).texture();
    const double scale = double(area.width()) / kMainClient.width();
    QVERIFY(picture.width() >= area.width() && picture.height() >= area.height());
    QVERIFY(std::abs(picture.width() - kPicture.width() * scale) <= 1.0);
    QVERIFY(std::abs(picture.height() - kPicture.height() * scale) <= 1.0);
}

// Both windows drawn as the user sees them, each while it is the one shown.
bool Rendered(QWidget& window) {
    const QPixmap shot = window.grab();
    return !shot.isNull() && shot.size() == window.size() * shot.devicePixelRatio();
}

} // namespace

class ReadableLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void theDefaultFontIsTheDesignFont();
    void captionsFitAtEveryFontSize_data();
    void captionsFitAtEveryFontSize();
    void aFontChangeLaysTheWindowsOutAgain();

private:
    static void SetPointSize(qreal points);

    QFont defaultFont_;
};

void ReadableLayoutTest::initTestCase() {
    defaultFont_ = QApplication::font();
    // Run with QT_SCALE_FACTOR set, the windows must really be drawn at that ratio.
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    if (!factor.isEmpty()) {
        QWidget probe;
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        QCOMPARE(probe.devicePixelRatio(), factor.toDouble());
    }
}

void ReadableLayoutTest::cleanup() {
    QApplication::setFont(defaultFont_);
}

void ReadableLayoutTest::SetPointSize(qreal points) {
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    QApplication::setFont(font);
}

// The measurements the layout is drawn for are those of the font this program gets here.
void ReadableLayoutTest::theDefaultFontIsTheDesignFont() {
    const QFontMetrics metrics(QApplication::font());
    QCOMPARE(metrics.height(), kDesignFontHeight);
    QCOMPARE(metrics.averageCharWidth(), kDesignFontAverageCharWidth);
}

void ReadableLayoutTest::captionsFitAtEveryFontSize_data() {
    QTest::addColumn<qreal>("points"); // 0: the default font
    QTest::addColumn<bool>("grows");
    QTest::newRow("default font") << 0.0 << false;
    // Taller and wider than the default, and still every caption fits as drawn.
    QTest::newRow("10 pt") << 10.0 << false;
    // GNOME's Large Text is about 13.75 pt.
    QTest::newRow("14 pt") << 14.0 << true;
    QTest::newRow("18 pt") << 18.0 << true;
}

void ReadableLayoutTest::captionsFitAtEveryFontSize() {
    QFETCH(qreal, points);
    QFETCH(bool, grows);
    if (points > 0) {
        SetPointSize(points);
    }
    Session session(Session::Folder::WithDatabases);
    const QString database =
        session.folder.WriteDatabase(QStringLiteral("Databases/A.dtb"), {"/a.txt"});
    session.Start();
    frmMain& main = *session.main;
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(Rendered(main));
    const int mainSpare = CheckCaptionsFit(main);
    QVERIFY2(mainSpare >= 0, "a caption of the main window is cut off");
    CheckOneScale(main, kMainClient, kMainPlaces);
    if (QTest::currentTestFailed()) {
        return;
    }
    CheckPicture(main);
    if (QTest::currentTestFailed()) {
        return;
    }

    frmDTB& database_ = session.OpenThroughMain(database);
    QVERIFY(QTest::qWaitForWindowExposed(&database_));
    QVERIFY(Rendered(database_));
    const int databaseSpare = CheckCaptionsFit(database_);
    QVERIFY2(databaseSpare >= 0, "a caption of the database window is cut off");
    CheckOneScale(database_, kDatabaseClient, kDatabasePlaces);
    if (QTest::currentTestFailed()) {
        return;
    }

    if (!grows) {
        CheckDefaultPlaces(main, kMainClient, kMainPlaces);
        if (QTest::currentTestFailed()) {
            return;
        }
        CheckDefaultPlaces(database_, kDatabaseClient, kDatabasePlaces);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(main.centralWidget()->palette().brush(QPalette::Window).texture().size(),
                 kPicture);
    } else {
        // Just enough: the tightest caption fills its button, to a pixel of rounding.
        QVERIFY2(mainSpare <= 1, qPrintable(QString::number(mainSpare)));
        QVERIFY2(databaseSpare <= 1, qPrintable(QString::number(databaseSpare)));
    }
}

// A font changed while the program runs (a desktop's text size setting) lays out both windows
// again, the hidden one too, as it comes back; back at the default font they stand where they
// stood.
void ReadableLayoutTest::aFontChangeLaysTheWindowsOutAgain() {
    Session session(Session::Folder::WithDatabases);
    const QString database =
        session.folder.WriteDatabase(QStringLiteral("Databases/A.dtb"), {"/a.txt"});
    session.Start();
    frmMain& main = *session.main;
    frmDTB& database_ = session.OpenThroughMain(database);
    QVERIFY(QTest::qWaitForWindowExposed(&database_));

    SetPointSize(18);
    QTRY_VERIFY(database_.centralWidget()->width() > kDatabaseClient.width());
    QVERIFY(CheckCaptionsFit(database_) >= 0);
    CheckOneScale(database_, kDatabaseClient, kDatabasePlaces);
    if (QTest::currentTestFailed()) {
        return;
    }
    session.Back();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(CheckCaptionsFit(main) >= 0);
    CheckOneScale(main, kMainClient, kMainPlaces);
    if (QTest::currentTestFailed()) {
        return;
    }
    CheckPicture(main);
    if (QTest::currentTestFailed()) {
        return;
    }

    QApplication::setFont(defaultFont_);
    QTRY_COMPARE(main.centralWidget()->size(), kMainClient);
    CheckDefaultPlaces(main, kMainClient, kMainPlaces);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(main.centralWidget()->palette().brush(QPalette::Window).texture().size(), kPicture);
    session.OpenThroughMain(database);
    QVERIFY(QTest::qWaitForWindowExposed(&database_));
    CheckDefaultPlaces(database_, kDatabaseClient, kDatabasePlaces);
}

QTEST_MAIN(ReadableLayoutTest)
#include "ReadableLayoutTest.moc"
