/*
 * Checks QtMessageBox in three steps: how it prepares a text for display, what the box shows with
 * the answer each way of closing gives, and over which window it comes up. A ModalDriver is made
 * before each call of Show, which blocks; its callback inspects the open QMessageBox and then
 * closes it. The middle test is driven by a table whose rows hold the arguments for Show, the way
 * of closing, and the expected title, text and answer.
 */
#include "support/ModalDriver.h"

#include "platform/QtMessageBox.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// How the user closes the box.
enum class Close { Ok, Yes, No, Return, Escape, CloseBox };

void CloseBox(QMessageBox& box, Close how) {
    switch (how) {
    case Close::Ok:
    case Close::Yes:
    case Close::No: {
        // The three button cases share one path and differ only in the Qt button looked up.
        const QMessageBox::StandardButton which = how == Close::Ok    ? QMessageBox::Ok
                                                  : how == Close::Yes ? QMessageBox::Yes
                                                                      : QMessageBox::No;
        QAbstractButton* button = box.button(which);
        // button() gives null for a button the box does not have. The check then returns from this
        // helper with the box still open.
        QVERIFY2(button != nullptr, "the box lacks the button to click");
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case Close::Return: // takes the default button
        QTest::keyClick(&box, Qt::Key_Return);
        break;
    case Close::Escape:
        QTest::keyClick(&box, Qt::Key_Escape);
        break;
    case Close::CloseBox:
        // Acts like the close button of the title bar. Qt answers it, as it does Escape, with the
        // box's escape button: No beside Yes, or a single OK.
        box.close();
        break;
    }
}

} // namespace

// Makes the enums known to Qt's meta-type system, through which addColumn and QFETCH pass the
// values of a row. The macro specialises a template, so it has to stand at global scope and before
// the first use.
Q_DECLARE_METATYPE(MessageBox::Buttons)
Q_DECLARE_METATYPE(MessageBox::Icon)
Q_DECLARE_METATYPE(MessageBox::Answer)
Q_DECLARE_METATYPE(Close)

class QtMessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void displayText_data();
    void displayText();
    void showsTheBoxAndMapsTheAnswer_data();
    void showsTheBoxAndMapsTheAnswer();
    void comesUpOverTheShownWindow();
};

// Each CR LF becomes one LF, while an LF on its own stays. So "\n\r\n" gives two line feeds, and
// the empty line between is kept.
void QtMessageBoxTest::displayText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one line") << "Size: 512 bytes"
                              << "Size: 512 bytes";
    QTest::newRow("CR LF between lines") << "a\r\nb\r\nc"
                                         << "a\nb\nc";
    // The first-run notice: its first line, an empty line, then the sentence.
    QTest::newRow("first-run notice") << "Achtung: \n\r\nBitte beachten"
                                      << "Achtung: \n\nBitte beachten";
    // The break at the end is converted like the others and not trimmed.
    QTest::newRow("trailing CR LF") << "a\r\n"
                                    << "a\n";
    QTest::newRow("empty") << ""
                           << "";
}

void QtMessageBoxTest::displayText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(QtMessageBox::DisplayText(text), shown);
}

// The first four columns go to Show, "close" says how the box is ended, and the last three are
// what must come of it. An empty title is expected to show as "Tessaryn".
void QtMessageBoxTest::showsTheBoxAndMapsTheAnswer_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<MessageBox::Buttons>("buttons");
    QTest::addColumn<MessageBox::Icon>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Close>("close");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<MessageBox::Answer>("answer");

    const auto ok = MessageBox::Buttons::Ok;
    const auto yesNo = MessageBox::Buttons::YesNo;
    const auto none = MessageBox::Icon::None;
    const auto warning = MessageBox::Icon::Warning;
    QTest::newRow("notice without title, OK")
        << "Achtung: \n\r\nBitte" << ok << warning << QString() << Close::Ok << "Tessaryn"
        << "Achtung: \n\nBitte" << MessageBox::Answer::Ok;
    // An OK box has no button for refusing, so Escape gives Ok too.
    QTest::newRow("OK box closed by Escape")
        << "The file has a size of 0 bytes" << ok << none << QString() << Close::Escape
        << "Tessaryn"
        << "The file has a size of 0 bytes" << MessageBox::Answer::Ok;
    // A path in a failure message is shown as it is, never read as markup.
    QTest::newRow("markup shown as text")
        << "Could not open \"<b>a&amp;b</b>.dtb\"" << ok << warning << QString() << Close::Ok
        << "Tessaryn"
        << "Could not open \"<b>a&amp;b</b>.dtb\"" << MessageBox::Answer::Ok;
    QTest::newRow("Yes") << "Delete?" << yesNo << none << "Are you sure?" << Close::Yes
                         << "Are you sure?"
                         << "Delete?" << MessageBox::Answer::Yes;
    QTest::newRow("No") << "Save?" << yesNo << none << "Save changes?" << Close::No
                        << "Save changes?"
                        << "Save?" << MessageBox::Answer::No;
    QTest::newRow("Escape counts as No")
        << "Clear?" << yesNo << none << "Clear Database" << Close::Escape << "Clear Database"
        << "Clear?" << MessageBox::Answer::No;
    QTest::newRow("close box counts as No")
        << "Clear?" << yesNo << none << "Clear Database" << Close::CloseBox << "Clear Database"
        << "Clear?" << MessageBox::Answer::No;
    // YesNo makes Yes the default, so Return alone agrees; Escape still means No.
    QTest::newRow("Return takes Yes")
        << "Save?" << yesNo << none << "Save changes?" << Close::Return << "Save changes?"
        << "Save?" << MessageBox::Answer::Yes;
    // A question whose Yes may cost the user data: Return alone must not give it.
    const auto noDefault = MessageBox::Buttons::YesNoDefaultNo;
    QTest::newRow("No by default, Return takes No")
        << "Overwrite?" << noDefault << none << QString() << Close::Return << "Tessaryn"
        << "Overwrite?" << MessageBox::Answer::No;
    // Only the default differs from YesNo: a click on Yes must still be reported as Yes.
    QTest::newRow("No by default, Yes clicked")
        << "Overwrite?" << noDefault << none << QString() << Close::Yes << "Tessaryn"
        << "Overwrite?" << MessageBox::Answer::Yes;
    QTest::newRow("No by default, Escape counts as No")
        << "Overwrite?" << noDefault << none << QString() << Close::Escape << "Tessaryn"
        << "Overwrite?" << MessageBox::Answer::No;
}

void QtMessageBoxTest::showsTheBoxAndMapsTheAnswer() {
    QFETCH(QString, text);
    QFETCH(MessageBox::Buttons, buttons);
    QFETCH(MessageBox::Icon, icon);
    QFETCH(QString, title);
    QFETCH(Close, close);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownText);
    QFETCH(MessageBox::Answer, answer);

    ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
        QCOMPARE(box.windowTitle(), shownTitle);
        // Finds the text label by the name Qt gives it, so the check covers the widget the user
        // reads.
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), shownText);
        // With Qt's automatic format a text holding <b> could be taken for rich text, and its tags
        // would vanish from the message.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Any icon but Warning is expected to show none, so a row with a further Icon value needs
        // a case here.
        QCOMPARE(box.icon(),
                 icon == MessageBox::Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
        // Everything but Ok counts as a pair of Yes and No, and everything but YesNo as having No
        // for its default. A new Buttons value has to be added to both choices.
        if (buttons != MessageBox::Buttons::Ok) {
            QCOMPARE(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
            const auto byDefault =
                buttons == MessageBox::Buttons::YesNo ? QMessageBox::Yes : QMessageBox::No;
            // button() returns the base class and defaultButton() a QPushButton, hence the cast:
            // both sides of QCOMPARE need one type.
            QCOMPARE(box.defaultButton(), qobject_cast<QPushButton*>(box.button(byDefault)));
        } else {
            QCOMPARE(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        // Comes last, because it ends the box that the checks above read.
        CloseBox(box, close);
    });
    QtMessageBox messageBox;
    const MessageBox::Answer given = messageBox.Show(text, buttons, icon, title);

    QVERIFY(driver.Acted());
    QVERIFY(!driver.LeftOpen());
    QCOMPARE(given, answer);
}

// The box is asked for by no window in particular: it comes up over the one the user works in,
// even while that is not yet active (just shown after a start from a file manager), and not
// over the program's hidden windows.
void QtMessageBoxTest::comesUpOverTheShownWindow() {
    // Two windows without a parent; only their titles tell the test which of them the box chose.
    QWidget hidden;
    QWidget shown;
    hidden.setWindowTitle(QStringLiteral("hidden"));
    shown.setWindowTitle(QStringLiteral("shown"));
    // Away from the middle of the screen, where a box without a parent would stand too.
    shown.setGeometry(150, 120, 445, 280);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    // The window that was active goes, as the main window does when the database window
    // takes over, and leaves none active: the one shown is not yet.
    hidden.show();
    // Hiding takes the active window away only if this one has really become active, so wait for
    // that first.
    QVERIFY(QTest::qWaitForWindowActive(&hidden));
    hidden.hide();
    // Makes sure of the case under test: were the shown window active already, looking for the
    // active window would be enough to find it.
    QVERIFY(QApplication::activeWindow() != &shown);

    QString parent;
    QString transientParent;
    QPoint centre;
    ModalDriver<QMessageBox> driver([&](QMessageBox& box) {
        // Read while the box is open and compared after Show has returned. An empty title stands
        // for no parent.
        parent = box.parentWidget() ? box.parentWidget()->windowTitle() : QString();
        const QWindow* transient =
            box.windowHandle() ? box.windowHandle()->transientParent() : nullptr;
        transientParent = transient ? transient->title() : QString();
        centre = box.geometry().center();
        // Just ends the box; the answer is not looked at in this test.
        box.reject();
    });
    QtMessageBox messageBox;
    (void)messageBox.Show(QStringLiteral("Clear?"), MessageBox::Buttons::YesNo,
                          MessageBox::Icon::None, QStringLiteral("Clear Database"));

    QVERIFY(driver.Acted());
    QCOMPARE(parent, QStringLiteral("shown"));
    QCOMPARE(transientParent, QStringLiteral("shown"));
    // Client area centred on client area, to a pixel of rounding.
    QVERIFY2((centre - shown.geometry().center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

// Makes the QApplication, runs the slots and returns the outcome as the exit code.
QTEST_MAIN(QtMessageBoxTest)
#include "QtMessageBoxTest.moc"
