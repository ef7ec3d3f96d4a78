// Every button and the list stay readable whatever colours the desktop's theme hands out: the
// text drawn on each control, measured from the rendered pixels, against its own background.
#include "support/Session.h"
#include "support/TestHelpers.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// The contrast ratio of two colours as accessibility guidelines define it: 1 for equal colours,
// 21 for black on white; body text needs 4.5.
double Luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast between the control's text and what lies under it: the control is
// drawn with its text and without, and every pixel the text changed is compared with the same
// pixel without it. Text drawn in the face's own colour changes nothing and gives 1.
double TextContrast(QWidget& control, const std::function<void(bool)>& showText) {
    const QImage with = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
    showText(false);
    const QImage without = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
    showText(true);
    double strongest = 1.0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                strongest = std::max(
                    strongest, ContrastRatio(with.pixelColor(x, y), without.pixelColor(x, y)));
            }
        }
    }
    return strongest;
}

QPalette DarkPalette() {
    QPalette dark;
    const QColor text(0xee, 0xee, 0xee);
    const QColor dimmed(0x80, 0x80, 0x80);
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor shown = group == QPalette::Disabled ? dimmed : text;
        dark.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::WindowText, shown);
        dark.setColor(group, QPalette::Base, QColor(0x24, 0x24, 0x24));
        dark.setColor(group, QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2c));
        dark.setColor(group, QPalette::Text, shown);
        dark.setColor(group, QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
        dark.setColor(group, QPalette::ButtonText, shown);
        dark.setColor(group, QPalette::Light, QColor(0x5a, 0x5a, 0x5a));
        dark.setColor(group, QPalette::Midlight, QColor(0x48, 0x48, 0x48));
        dark.setColor(group, QPalette::Mid, QColor(0x28, 0x28, 0x28));
        dark.setColor(group, QPalette::Dark, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(group, QPalette::Shadow, QColor(0x10, 0x10, 0x10));
        dark.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return dark;
}

QPalette LightPalette() {
    return QApplication::style()->standardPalette();
}

} // namespace

class ThemeContrastTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void textIsReadableOnEveryControl_data();
    void textIsReadableOnEveryControl();
    void disabledOpenFileStillLooksDisabled();
};

void ThemeContrastTest::cleanup() {
    QApplication::setPalette(LightPalette());
    QApplication::setPalette(LightPalette(), "QMenu");
}

// Rows: the theme's colours for windows and for menus (the database window takes the menu
// background), the window and the control.
void ThemeContrastTest::textIsReadableOnEveryControl_data() {
    QTest::addColumn<QPalette>("general");
    QTest::addColumn<QPalette>("menus");
    QTest::addColumn<bool>("databaseWindow");
    QTest::addColumn<QString>("control");
    const struct {
        const char* name;
        QPalette general;
        QPalette menus;
    } themes[] = {
        {"light", LightPalette(), LightPalette()},
        {"dark", DarkPalette(), DarkPalette()},
        {"dark with light menus", DarkPalette(), LightPalette()},
        {"light with dark menus", LightPalette(), DarkPalette()},
    };
    for (const auto& theme : themes) {
        for (const char* control : {"Command1", "Command2", "Command3", "Command4"}) {
            QTest::addRow("%s, main window %s", theme.name, control)
                << theme.general << theme.menus << false << QString::fromLatin1(control);
        }
        for (const char* control :
             {"Command1", "Command2", "Command3", "Command4", "Command5", "Command6", "List1"}) {
            QTest::addRow("%s, database window %s", theme.name, control)
                << theme.general << theme.menus << true << QString::fromLatin1(control);
        }
    }
}

void ThemeContrastTest::textIsReadableOnEveryControl() {
    QFETCH(QPalette, general);
    QFETCH(QPalette, menus);
    QFETCH(bool, databaseWindow);
    QFETCH(QString, control);
    QApplication::setPalette(general);
    QApplication::setPalette(menus, "QMenu");
    Session s;
    s.Start();
    QWidget* window = s.main.get();
    if (databaseWindow) {
        // An entry whose file exists, so the list shows it in the usual text colour.
        const QString database =
            s.folder.WriteDatabase(QStringLiteral("list.dtb"), {Bytes(s.Path("list.dtb"))});
        window = &s.OpenThroughMain(database);
        s.Select(0);
        QTRY_VERIFY(Button(*window, "Command1")->isEnabled());
        List(*window, "List1")->selectionModel()->clearSelection(); // no highlight on the row
    }
    // No focus frame: it would count as text.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }

    QWidget* widget = nullptr;
    std::function<void(bool)> showText;
    if (control == QStringLiteral("List1")) {
        auto* list = List(*window, "List1");
        widget = list->viewport();
        EntryListModel& entries = s.Dtb().Entries();
        const std::vector<std::string> listed = EntriesOf(entries);
        showText = [&entries, listed](bool shown) {
            if (shown) {
                entries.AppendEntries(listed);
            } else {
                entries.Clear();
            }
        };
    } else {
        auto* button = Button(*window, qPrintable(control));
        QVERIFY(button->isEnabled());
        widget = button;
        const QString caption = button->text();
        showText = [button, caption](bool shown) { button->setText(shown ? caption : QString()); };
    }

    const double contrast = TextContrast(*widget, showText);
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(contrast, 0, 'f', 2)));
}

// Each state keeps its own text colour: a disabled Open File is drawn dimmer than an enabled one
// on the same face, in a dark theme as in a light one.
void ThemeContrastTest::disabledOpenFileStillLooksDisabled() {
    for (const QPalette& theme : {LightPalette(), DarkPalette()}) {
        QApplication::setPalette(theme);
        QApplication::setPalette(theme, "QMenu");
        Session s;
        s.StartWithCommandLine(s.Path("none.dtb"));
        QPushButton* open = Button(s.Dtb(), "Command1");
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        const auto showText = [open](bool shown) {
            open->setText(shown ? QStringLiteral("Open File") : QString());
        };
        QVERIFY(!open->isEnabled());
        const double disabled = TextContrast(*open, showText);
        s.Select(0);
        QTRY_VERIFY(open->isEnabled());
        const double enabled = TextContrast(*open, showText);
        QVERIFY2(disabled > 1.2 && disabled < enabled,
                 qPrintable(QStringLiteral("disabled %1:1, enabled %2:1")
                                .arg(disabled, 0, 'f', 2)
                                .arg(enabled, 0, 'f', 2)));
    }
}

QTEST_MAIN(ThemeContrastTest)
#include "ThemeContrastTest.moc"
