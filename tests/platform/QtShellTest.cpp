#include "platform/QtShell.h"
#include "support/Launches.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <optional>

using namespace tessaryn;
using namespace tessaryn::test;

Q_DECLARE_METATYPE(tessaryn::QtShell::Launcher)

namespace {

// Names Debian's xdg-open gets wrong even when handed the right URL, and names a shell or an
// option parser would act on.
void AddHostileNames() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("backslash") << QByteArray("x\\cy.txt");
    QTest::newRow("two backslashes") << QByteArray("a\\\\b.txt");
    QTest::newRow("line feed at the end") << QByteArray("notes\n");
    QTest::newRow("Latin-1 bytes") << QByteArray("caf\xe9 M\xfcsik.txt");
    QTest::newRow("spaces") << QByteArray(" two  spaces .txt");
    QTest::newRow("quotes") << QByteArray("say \"hi\" it's.txt");
    QTest::newRow("leading dash") << QByteArray("-rf --help");
    QTest::newRow("shell words") << QByteArray("$(touch marker);`touch marker`|x");
    QTest::newRow("percent and hash") << QByteArray("100%25 #1?.txt");
}

// Why a request failed, for a failed check's message (empty on success).
std::string Why(const std::optional<Result<void>>& answer) {
    return answer && !*answer ? answer->Error().Reason() : std::string();
}

} // namespace

class QtShellTest : public QObject {
    Q_OBJECT

public:
    explicit QtShellTest(TestDesktop& desktop) : desktop_(desktop) {}

private slots:
    void init();
    void cleanup();
    void fileUrl_data();
    void fileUrl();
    void gioIsFoundInABuildWithIt();
    void gioStartsTheDefaultProgramOnTheFile_data() { AddHostileNames(); }
    void gioStartsTheDefaultProgramOnTheFile();
    void gioSaysWhyNothingOpened_data();
    void gioSaysWhyNothingOpened();
    void xdgOpenGetsOneFileUrl_data() { AddHostileNames(); }
    void xdgOpenGetsOneFileUrl();
    void xdgOpenSaysWhyNothingOpened_data();
    void xdgOpenSaysWhyNothingOpened();
    void automaticChoosesGio();
    void startupId_data();
    void startupId();
    void launchCarriesTheStartupId_data();
    void launchCarriesTheStartupId();
    void showInFolderWithoutAFileManagerOpensTheFolder();

private:
    // The path of a new file in a fresh folder, made of bytes, not text.
    QByteArray PathFor(const QByteArray& name) const {
        return QFile::encodeName(files_->path()) + '/' + name;
    }
    // Asks the shell and waits for its answer.
    std::optional<Result<void>> Open(QtShell& shell, const QByteArray& path);

    TestDesktop& desktop_;
    std::optional<QTemporaryDir> files_;
};

void QtShellTest::init() {
    QVERIFY(desktop_.IsValid());
    desktop_.Clear();
    desktop_.PutFakeXdgOpenOnPath();
    files_.emplace();
    QVERIFY(files_->isValid());
    // A shell started by mistake would make its marker here.
    QVERIFY(QDir::setCurrent(files_->path()));
}

// Names that are not UTF-8 cannot be removed through QDir, which takes text.
void QtShellTest::cleanup() {
    std::filesystem::remove_all(QFile::encodeName(files_->path()).toStdString());
}

std::optional<Result<void>> QtShellTest::Open(QtShell& shell, const QByteArray& path) {
    std::optional<Result<void>> answer;
    int answers = 0;
    shell.OpenWithAssociatedProgram(path.toStdString(), [&](Result<void> result) {
        ++answers;
        answer = std::move(result);
    });
    // The answer comes from the event loop, never from inside the call.
    if (answers != 0) {
        qWarning("the shell answered before it returned");
        return std::nullopt;
    }
    (void)QTest::qWaitFor([&] { return answers != 0; }, 10000);
    QTest::qWait(20); // a second answer would show here
    if (answers > 1) {
        qWarning("the shell answered %d times", answers);
        return std::nullopt;
    }
    return answer;
}

void QtShellTest::fileUrl_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("plain") << QByteArray("/tmp/a.txt") << QByteArray("file:///tmp/a.txt");
    QTest::newRow("blanks and quotes")
        << QByteArray("/t/a b\"c'") << QByteArray("file:///t/a%20b%22c%27");
    QTest::newRow("backslash and line feed")
        << QByteArray("/t/x\\c\n") << QByteArray("file:///t/x%5Cc%0A");
    QTest::newRow("percent, hash, question mark")
        << QByteArray("/t/%25#?") << QByteArray("file:///t/%2525%23%3F");
    QTest::newRow("Latin-1 byte, UTF-8 letter")
        << QByteArray("/t/\xe9\xc3\xa9") << QByteArray("file:///t/%E9%C3%A9");
    QTest::newRow("dash, dot, tilde, underscore stay")
        << QByteArray("/-a/.b~_c") << QByteArray("file:///-a/.b~_c");
    QTest::newRow("double slash at the start")
        << QByteArray("//srv/a") << QByteArray("file:////srv/a");
}

void QtShellTest::fileUrl() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, url);
    QCOMPARE(QtShell::FileUrl(path.toStdString()), url);
}

// GIO is looked for at run time: a build with it that could not find it would hand every file
// to xdg-open, and every GIO case here would be skipped.
void QtShellTest::gioIsFoundInABuildWithIt() {
    QCOMPARE(QtShell::HasGio(), static_cast<bool>(TESSARYN_TEST_BUILT_WITH_GIO));
}

void QtShellTest::gioStartsTheDefaultProgramOnTheFile() {
    QFETCH(QByteArray, name);
    if (!QtShell::HasGio()) {
        QSKIP("this build has no GIO");
    }
    const QByteArray path = PathFor(name);
    TestDesktop::WriteText(path);
    // The opened program keeps running: the answer must not wait for it.
    desktop_.HoldOpenedPrograms();
    const auto release = qScopeGuard([&] { desktop_.Release(); });

    QtShell shell(QtShell::Launcher::Gio);
    const auto answer = Open(shell, path);

    QVERIFY(answer.has_value());
    QVERIFY2(*answer, Why(answer).c_str());
    QTRY_COMPARE_WITH_TIMEOUT(desktop_.Launches().size(), 1, 10000);
    QCOMPARE(desktop_.Launches().first(), QList<QByteArray>{path});
    QVERIFY(!QFile::exists(QStringLiteral("marker")));
}

void QtShellTest::gioSaysWhyNothingOpened_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("binary"); // else no file at all
    QTest::addColumn<QString>("reason");
    QTest::newRow("a type no program opens")
        << QByteArray("data \xe9.bin") << true
        << QStringLiteral("Failed to find default application for content type "
                          "\u2018application/octet-stream\u2019");
    QTest::newRow("no such file")
        << QByteArray("gone.txt") << false
        << QStringLiteral("Error when getting information for file \u201c%1\u201d: No such "
                          "file or directory");
}

void QtShellTest::gioSaysWhyNothingOpened() {
    QFETCH(QByteArray, name);
    QFETCH(bool, binary);
    QFETCH(QString, reason);
    if (!QtShell::HasGio()) {
        QSKIP("this build has no GIO");
    }
    const QByteArray path = PathFor(name);
    if (binary) {
        TestDesktop::WriteBinary(path);
    }

    QtShell shell(QtShell::Launcher::Gio);
    const auto answer = Open(shell, path);

    QVERIFY(answer.has_value());
    QVERIFY(!*answer);
    QCOMPARE(QByteArray::fromStdString(answer->Error().path), path);
    QCOMPARE(QString::fromStdString(answer->Error().Reason()),
             reason.contains(QStringLiteral("%1")) ? reason.arg(QFile::decodeName(path)) : reason);
    QCOMPARE(desktop_.Launches().size(), 0);
}

void QtShellTest::xdgOpenGetsOneFileUrl() {
    QFETCH(QByteArray, name);
    const QByteArray path = PathFor(name);
    TestDesktop::WriteText(path);

    QtShell shell(QtShell::Launcher::XdgOpen);
    const auto answer = Open(shell, path);

    QVERIFY(answer.has_value());
    QVERIFY2(*answer, Why(answer).c_str());
    QCOMPARE(desktop_.Launches().size(), 1);
    const QList<QByteArray> args = desktop_.Launches().first();
    QCOMPARE(args.size(), 1);
    const QByteArray& url = args.first();
    QVERIFY2(url.startsWith("file:///"), url.constData());
    // Plain ASCII, with every byte that a shell or an option parser would act on encoded.
    for (const char c : url) {
        QVERIFY2(c > ' ' && c < 127 && QByteArray("\"'`$;|&\\()*<>").indexOf(c) < 0,
                 url.constData());
    }
    QCOMPARE(QByteArray::fromPercentEncoding(url.mid(7)), path);
    QVERIFY(!QFile::exists(QStringLiteral("marker")));
}

void QtShellTest::xdgOpenSaysWhyNothingOpened_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no method available")
        << true << 3 << QByteArray("xdg-open: no method available for opening 'file:///x'")
        << QStringLiteral(
               "xdg-open: no method available for opening 'file:///x' (xdg-open exit status 3)");
    QTest::newRow("silent failure, last words kept")
        << true << 4 << QByteArray("first line\nthe program failed.\n")
        << QStringLiteral("the program failed (xdg-open exit status 4)");
    QTest::newRow("nothing said") << true << 1 << QByteArray()
                                  << QStringLiteral("xdg-open failed (xdg-open exit status 1)");
    QTest::newRow("no xdg-open on PATH")
        << false << 0 << QByteArray() << QStringLiteral("xdg-open could not be started: ");
}

void QtShellTest::xdgOpenSaysWhyNothingOpened() {
    QFETCH(bool, present);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    QFETCH(QString, reason);
    const QByteArray path = PathFor("a b.txt");
    TestDesktop::WriteText(path);
    desktop_.PutFakeXdgOpenOnPath(present);
    TestDesktop::SetAnswer(status, said);

    QtShell shell(QtShell::Launcher::XdgOpen);
    const auto answer = Open(shell, path);
    desktop_.PutFakeXdgOpenOnPath();

    QVERIFY(answer.has_value());
    QVERIFY(!*answer);
    QCOMPARE(QByteArray::fromStdString(answer->Error().path), path);
    const QString text = QString::fromStdString(answer->Error().Reason());
    if (present) {
        QCOMPARE(text, reason);
    } else {
        QVERIFY2(text.startsWith(reason) && text.size() > reason.size(), qPrintable(text));
    }
    QCOMPARE(desktop_.Launches().size(), present ? 1 : 0);
}

// With GLib's event loop (Qt's default on Linux) the real launcher is used: the file's path
// reaches the desktop's default program, not a URL through xdg-open.
void QtShellTest::automaticChoosesGio() {
    if (!QtShell::HasGio()) {
        QSKIP("this build has no GIO");
    }
    const QByteArray path = PathFor("x\\cy.txt");
    TestDesktop::WriteText(path);

    QtShell shell;
    const auto answer = Open(shell, path);

    QVERIFY(answer.has_value() && *answer);
    QTRY_COMPARE_WITH_TIMEOUT(desktop_.Launches().size(), 1, 10000);
    QCOMPARE(desktop_.Launches().first(), QList<QByteArray>{path});
}

void QtShellTest::startupId_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<qulonglong>("userTime");
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("X11 after a click")
        << QStringLiteral("xcb") << 48213977ULL << QByteArray("tessaryn-4242-3_TIME48213977");
    // Without a time the window manager could only guess; no id is better than a wrong one.
    QTest::newRow("X11 before any input") << QStringLiteral("xcb") << 0ULL << QByteArray();
    QTest::newRow("Wayland") << QStringLiteral("wayland") << 48213977ULL << QByteArray();
    QTest::newRow("no display") << QStringLiteral("offscreen") << 48213977ULL << QByteArray();
}

void QtShellTest::startupId() {
    QFETCH(QString, platform);
    QFETCH(qulonglong, userTime);
    QFETCH(QByteArray, id);
    QCOMPARE(QtShell::StartupId(platform, static_cast<unsigned long>(userTime), 4242, 3), id);
}

void QtShellTest::launchCarriesTheStartupId_data() {
    QTest::addColumn<QtShell::Launcher>("launcher");
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("GIO") << QtShell::Launcher::Gio << QByteArray("tessaryn-7-1_TIME1234");
    QTest::newRow("GIO, no id") << QtShell::Launcher::Gio << QByteArray();
    QTest::newRow("xdg-open") << QtShell::Launcher::XdgOpen << QByteArray("tessaryn-7-2_TIME99");
    QTest::newRow("xdg-open, no id") << QtShell::Launcher::XdgOpen << QByteArray();
}

// The opened program gets the launch's id, which its first window hands to the window manager.
void QtShellTest::launchCarriesTheStartupId() {
    QFETCH(QtShell::Launcher, launcher);
    QFETCH(QByteArray, id);
    if (launcher == QtShell::Launcher::Gio && !QtShell::HasGio()) {
        QSKIP("this build has no GIO");
    }
    const QByteArray path = PathFor("a b.txt");
    TestDesktop::WriteText(path);
    qunsetenv("DESKTOP_STARTUP_ID");

    QtShell shell(launcher, [id] { return id; });
    const auto answer = Open(shell, path);

    QVERIFY(answer.has_value());
    QVERIFY2(*answer, Why(answer).c_str());
    QTRY_COMPARE_WITH_TIMEOUT(desktop_.StartupIds().size(), 1, 10000);
    QCOMPARE(desktop_.StartupIds().first(), id);
}

int main(int argc, char* argv[]) {
    TestDesktop desktop;
    QApplication application(argc, argv);
    QtShellTest test(desktop);
    return QTest::qExec(&test, argc, argv);
}

// With no session bus, so no file manager to answer, the folder is opened as Open File opens a
// file. The bus is taken away for this test alone: on a desktop a real file manager would
// answer, and the bus is looked up once per process, at its first use, which is here.
void QtShellTest::showInFolderWithoutAFileManagerOpensTheFolder() {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY"); // libdbus could start a bus for a display
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    const QByteArray path = PathFor("listed.txt");
    TestDesktop::WriteText(path);

    QtShell shell(QtShell::Launcher::XdgOpen);
    std::optional<Result<void>> answer;
    shell.ShowInFolder(path.toStdString(),
                       [&](Result<void> result) { answer = std::move(result); });
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 10000);
    if (!bus.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
    }

    QVERIFY(answer.has_value());
    QVERIFY2(*answer, Why(answer).c_str());
    QCOMPARE(desktop_.Launches().size(), 1);
    const QByteArray url = desktop_.Launches().first().first();
    QCOMPARE(QByteArray::fromPercentEncoding(url.mid(7)), QFile::encodeName(files_->path()));
}

#include "QtShellTest.moc"
