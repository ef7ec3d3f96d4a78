/*
 * Checks that an icon whose pictures are made late looks the same as the icon it stands for, and
 * that the making waits until pixels or sizes are asked for. A red 16 px and a blue 32 px picture
 * serve as the sample; one engine wraps them with a factory that counts its runs. One test reads
 * that counter after different uses, another compares pixmaps and painted canvases with the plain
 * icon. The remaining two hold icons loaded from files, and those handed out by a style, to the
 * same sizes and pixels.
 */
#include "platform/DeferredIconEngine.h"
#include "platform/DeferredIconStyle.h"

#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

#include <memory>

using namespace tessaryn;

namespace {

QPixmap Filled(int side, QColor colour) {
    QPixmap picture(side, side);
    picture.fill(colour);
    return picture;
}

// Two pictures of their own sizes, told apart by their colours.
QIcon TwoPictures() {
    QIcon icon;
    icon.addPixmap(Filled(16, Qt::red));
    icon.addPixmap(Filled(32, Qt::blue));
    return icon;
}

// A deferred icon of TwoPictures() that counts how often it was made.
QIcon Counted(const std::shared_ptr<int>& made) {
    // The QIcon owns the engine and deletes it. The factory holds its own reference to the
    // counter, so the count stays valid however long the icon or its copies live.
    return QIcon(new DeferredIconEngine(
        [made] {
            ++*made;
            return TwoPictures();
        },
        false));
}

// A failed QCOMPARE returns from this helper only: the test is marked as failed, but its caller
// carries on with the next comparison.
void ComparePixmaps(const QIcon& actual, const QIcon& expected, QSize size, qreal ratio,
                    QIcon::Mode mode = QIcon::Normal) {
    const QPixmap got = actual.pixmap(size, ratio, mode);
    const QPixmap want = expected.pixmap(size, ratio, mode);
    QCOMPARE(got.size(), want.size());
    QCOMPARE(got.devicePixelRatio(), want.devicePixelRatio());
    QCOMPARE(got.toImage(), want.toImage());
}

enum class Use { SetOnAShownWindow, Pixmap, Sizes, Paint, TwoCopiesDrawn };

} // namespace

// Test data columns keep their values as QVariant, which needs these two types known to the
// meta-type system; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Use)
Q_DECLARE_METATYPE(QStyle::StandardPixmap)

class DeferredIconTest : public QObject {
    Q_OBJECT

private slots:
    void madeOnlyWhenDrawnOrMeasured_data();
    void madeOnlyWhenDrawnOrMeasured();
    void drawsAsTheIconItStandsFor_data();
    void drawsAsTheIconItStandsFor();
    void filesIconHoldsEachFileAtItsSize();
    void styleGivesTheBaseStylesIcons_data();
    void styleGivesTheBaseStylesIcons();
};

// The second column is how often the factory must have run at the end: 0 when a window merely
// carries the icon, 1 for a use that needs pictures, and still 1 when two copies are drawn.
void DeferredIconTest::madeOnlyWhenDrawnOrMeasured_data() {
    QTest::addColumn<Use>("use");
    QTest::addColumn<int>("made");
    QTest::newRow("window icon, window shown") << Use::SetOnAShownWindow << 0;
    QTest::newRow("a pixmap") << Use::Pixmap << 1;
    QTest::newRow("its sizes") << Use::Sizes << 1;
    QTest::newRow("painted") << Use::Paint << 1;
    QTest::newRow("two copies drawn") << Use::TwoCopiesDrawn << 1;
}

void DeferredIconTest::madeOnlyWhenDrawnOrMeasured() {
    QFETCH(Use, use);
    QFETCH(int, made);
    const auto count = std::make_shared<int>(0);
    const QIcon icon = Counted(count);
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    switch (use) {
    case Use::SetOnAShownWindow: {
        QMainWindow window;
        window.setWindowIcon(icon);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Asking whether the icon is null must be answered without making the pictures, as this
        // row expects a count of 0.
        QVERIFY(!window.windowIcon().isNull());
        break;
    }
    case Use::Pixmap:
        QCOMPARE(icon.pixmap(16).size(), QSize(16, 16));
        break;
    case Use::Sizes:
        QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
        break;
    case Use::Paint: {
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(0, 0, 32, 32));
        break;
    }
    case Use::TwoCopiesDrawn: {
        // Copies of a QIcon share one engine, so drawing 16 px from one and 32 px from the other
        // must run the factory once, not twice.
        const QIcon copy = icon;
        (void)icon.pixmap(16);
        (void)copy.pixmap(32);
        break;
    }
    }
    QCOMPARE(*count, made);
}

void DeferredIconTest::drawsAsTheIconItStandsFor_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QIcon::Mode>("mode");
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        // The sides lie below, at, between and above the two picture sizes; with the ratio, 24 px
        // at 2.0 already asks for 48 device pixels, more than the larger picture has.
        for (const int side : {8, 16, 24, 32, 48}) {
            QTest::addRow("%d px at %.1f", side, ratio)
                << QSize(side, side) << ratio << QIcon::Normal;
        }
        QTest::addRow("disabled at %.1f", ratio) << QSize(16, 16) << ratio << QIcon::Disabled;
    }
}

void DeferredIconTest::drawsAsTheIconItStandsFor() {
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    QFETCH(QIcon::Mode, mode);
    const QIcon plain = TwoPictures();
    const QIcon deferred = Counted(std::make_shared<int>(0));
    ComparePixmaps(deferred, plain, size, ratio, mode);
    QCOMPARE(deferred.actualSize(size, mode), plain.actualSize(size, mode));

    QImage drawn(64, 64, QImage::Format_ARGB32_Premultiplied);
    // The copy shares its pixels with the first image until one of them is changed; setting the
    // ratio and filling separate them. The fill is also needed because a new QImage holds
    // undefined pixels, which would make the comparison meaningless.
    QImage expected = drawn;
    drawn.setDevicePixelRatio(ratio);
    expected.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    expected.fill(Qt::transparent);
    {
        // Each painter lives in its own block so that it has finished with its image before the
        // two are compared. At 48 px and ratio 2 the rectangle reaches device pixel 100, so both
        // canvases clip it at 64 in the same way.
        QPainter painter(&drawn);
        deferred.paint(&painter, QRect(QPoint(2, 3), size), Qt::AlignCenter, mode);
    }
    {
        QPainter painter(&expected);
        plain.paint(&painter, QRect(QPoint(2, 3), size), Qt::AlignCenter, mode);
    }
    QCOMPARE(drawn, expected);
}

void DeferredIconTest::filesIconHoldsEachFileAtItsSize() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString small = folder.filePath(QStringLiteral("small.png"));
    const QString large = folder.filePath(QStringLiteral("large.png"));
    QVERIFY(Filled(16, Qt::red).save(small));
    QVERIFY(Filled(48, Qt::green).save(large));

    const QIcon icon = DeferredIconEngine::FromFiles({small, large});
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {48, 48}}));
    // Images of different formats can compare as unequal even with the same colours, so the file's
    // image is first brought to the pixmap's format. Asking for exactly 16 px, and below for 48
    // px, leaves no scaling to blur the match.
    QCOMPARE(icon.pixmap(16).toImage(),
             QImage(small).convertToFormat(icon.pixmap(16).toImage().format()));
    QCOMPARE(icon.pixmap(48).toImage(),
             QImage(large).convertToFormat(icon.pixmap(48).toImage().format()));
    QVERIFY(DeferredIconEngine::FromFiles({}).isNull());
}

void DeferredIconTest::styleGivesTheBaseStylesIcons_data() {
    QTest::addColumn<QStyle::StandardPixmap>("which");
    QTest::newRow("menu bar extension") << QStyle::SP_ToolBarHorizontalExtensionButton;
    QTest::newRow("tool bar extension") << QStyle::SP_ToolBarVerticalExtensionButton;
    QTest::newRow("warning") << QStyle::SP_MessageBoxWarning;
    QTest::newRow("folder") << QStyle::SP_DirIcon;
}

void DeferredIconTest::styleGivesTheBaseStylesIcons() {
    QFETCH(QStyle::StandardPixmap, which);
    DeferredIconStyle style;
    const QIcon expected = style.baseStyle()->standardIcon(which);
    const QIcon actual = style.standardIcon(which);
    // Without this check two null icons would agree in every comparison below and the row would
    // prove nothing.
    QVERIFY(!expected.isNull());
    QCOMPARE(actual.isNull(), expected.isNull());
    QCOMPARE(actual.availableSizes(), expected.availableSizes());
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int side : {8, 16, 32, 128}) {
            ComparePixmaps(actual, expected, QSize(side, side), ratio);
        }
    }
}

QTEST_MAIN(DeferredIconTest)
#include "DeferredIconTest.moc"
