// The keys that act on the buttons of both windows, pressed as the user does: on the window,
// reaching whatever has the focus.
#include "support/Session.h"
#include "support/TestHelpers.h"

#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <algorithm>

using namespace tessaryn;
using namespace tessaryn::test;

class ButtonKeysTest : public QObject {
    Q_OBJECT

private slots:
    void keysOnAFocusedButton_data();
    void keysOnAFocusedButton();
    void aHeldReturnClicksOnce();
    void returnOnTheListOpensTheEntryNotAButton();
};

namespace {

// A window with a database of one existing file open, its entry selected so that Open File is
// enabled, or the main window after a plain start.
QWidget& ShownWindow(Session& s, bool databaseWindow) {
    s.Start();
    if (!databaseWindow) {
        return *s.main;
    }
    const QString database =
        s.folder.WriteDatabase(QStringLiteral("list.dtb"), {Bytes(s.Path("list.dtb"))});
    frmDTB& window = s.OpenThroughMain(database);
    s.Select(0);
    return window;
}

// Whether no button of the window is held down. A key clicks its button at once, or (an access
// key) holds it down and clicks it when the press has shown, as the mouse does; once no button
// is down, every click the key makes has come, and the check need not wait out a timeout.
bool NoButtonDown(const QWidget& window) {
    const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
    return std::none_of(buttons.begin(), buttons.end(),
                        [](const QPushButton* button) { return button->isDown(); });
}

// The press an access key shows lasts a tenth of a second; this is for a loaded machine.
constexpr int kPressShownMs = 2000;

} // namespace

// Rows: the window, the focused button, the key with its modifiers, and the button the key must
// click (none: nothing is clicked).
void ButtonKeysTest::keysOnAFocusedButton_data() {
    QTest::addColumn<bool>("databaseWindow");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("clicked");
    const struct {
        const char* name;
        int key;
        int modifiers;
        bool clicks;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, true},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Space", Qt::Key_Space, Qt::NoModifier, true},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, false},
    };
    for (const auto& key : keys) {
        for (const char* button : {"Command1", "Command2", "Command3", "Command4"}) {
            QTest::addRow("main window %s, %s", button, key.name)
                << false << QString::fromLatin1(button) << key.key << key.modifiers
                << (key.clicks ? QString::fromLatin1(button) : QString());
        }
        for (const char* button :
             {"Command1", "Command2", "Command3", "Command4", "Command5", "Command6"}) {
            QTest::addRow("database window %s, %s", button, key.name)
                << true << QString::fromLatin1(button) << key.key << key.modifiers
                << (key.clicks ? QString::fromLatin1(button) : QString());
        }
    }
    // The access keys stay where they were, whichever button has the focus.
    QTest::newRow("main window Alt+O on New Database")
        << false << QStringLiteral("Command1") << int(Qt::Key_O) << int(Qt::AltModifier)
        << QStringLiteral("Command2");
    QTest::newRow("main window Alt+D on Exit")
        << false << QStringLiteral("Command4") << int(Qt::Key_D) << int(Qt::AltModifier)
        << QStringLiteral("Command3");
}

void ButtonKeysTest::keysOnAFocusedButton() {
    QFETCH(bool, databaseWindow);
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, clicked);
    Session s;
    QWidget& window = ShownWindow(s, databaseWindow);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPushButton* target = Button(window, qPrintable(focused));
    QTRY_VERIFY(target->isEnabled());
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QStringList names;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        spies.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
        names << button->objectName();
    }
    QTest::keyClick(window.windowHandle(), static_cast<Qt::Key>(key),
                    static_cast<Qt::KeyboardModifiers>(modifiers));

    const auto clickedNames = [&] {
        QStringList all;
        for (std::size_t i = 0; i < spies.size(); ++i) {
            for (int n = 0; n < spies[i]->count(); ++n) {
                all << names[static_cast<qsizetype>(i)];
            }
        }
        return all;
    };
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(NoButtonDown(window), kPressShownMs);
    QCOMPARE(clickedNames(), clicked.isEmpty() ? QStringList() : QStringList{clicked});
}

// Held down, the key repeats; the button is clicked for the press, not for every repeat, as a
// held Space does.
void ButtonKeysTest::aHeldReturnClicksOnce() {
    Session s;
    QWidget& window = ShownWindow(s, true);
    QPushButton* size = Button(window, "Command2"); // FileSize Info
    QSignalSpy clicks(size, &QPushButton::clicked);
    for (const bool repeat : {false, true, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                        repeat);
        QApplication::sendEvent(size, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(size, &release);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(s.Messages().size(), std::size_t{1});
}

// Return on the list opens the selected entry, as before; no button takes the key from it.
void ButtonKeysTest::returnOnTheListOpensTheEntryNotAButton() {
    Session s;
    QWidget& window = ShownWindow(s, true);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QListView* list = List(window, "List1");
    list->setFocus();
    QCOMPARE(QApplication::focusWidget(), list);
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        spies.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    }
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(NoButtonDown(window), kPressShownMs);
    for (const auto& spy : spies) {
        QCOMPARE(spy->count(), 0);
    }
    QTRY_COMPARE(s.platform.shell.opened, std::vector<std::string>{Bytes(s.Path("list.dtb"))});
}

QTEST_MAIN(ButtonKeysTest)
#include "ButtonKeysTest.moc"
