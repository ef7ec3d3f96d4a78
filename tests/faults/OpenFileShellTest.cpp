// Entries that look like commands, options or URLs, or that shell scripts mangle, opened for
// real: Open File goes through the real launchers. GIO must start the test desktop's default
// program on exactly the stored path; xdg-open (a recording stand-in) must get exactly one
// file:// URL of it; no shell may run; and when nothing can open the file, the window says why
// in the same message as for a missing file.
#include "support/AppFolder.h"
#include "support/Launches.h"
#include "support/Session.h"
#include "support/TestPlatform.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"
#include "platform/QtShell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <optional>
#include <utility>

using namespace tessaryn;
using namespace tessaryn::test;

Q_DECLARE_METATYPE(tessaryn::QtShell::Launcher)

namespace {

// The real request, counted, so a case can tell that the window never asked for it.
class CountingShell final : public Shell {
public:
    explicit CountingShell(QtShell::Launcher launcher) : real(launcher) {}
    void OpenWithAssociatedProgram(const std::string& path, Outcome outcome) override {
        ++calls;
        real.OpenWithAssociatedProgram(path, std::move(outcome));
    }
    void ShowInFolder(const std::string& path, Outcome outcome) override {
        real.ShowInFolder(path, std::move(outcome));
    }
    QtShell real;
    int calls = 0;
};

// The ways a user opens the selected entry: all of them go through the same launcher.
enum class Way { OpenFileButton, ReturnOnTheList, DoubleClickOnTheEntry };

void AddLaunchers(const char* name, const QByteArray& entryName) {
    QTest::newRow(qPrintable(QStringLiteral("GIO: ") + QLatin1String(name)))
        << QtShell::Launcher::Gio << entryName;
    QTest::newRow(qPrintable(QStringLiteral("xdg-open: ") + QLatin1String(name)))
        << QtShell::Launcher::XdgOpen << entryName;
}

} // namespace

Q_DECLARE_METATYPE(Way)

class OpenFileShellTest : public QObject {
    Q_OBJECT

public:
    explicit OpenFileShellTest(TestDesktop& desktop) : desktop_(desktop) {}

private slots:
    void init();
    void cleanup();
    void openerGetsTheStoredPath_data();
    void openerGetsTheStoredPath();
    void failureNamesTheReason_data();
    void failureNamesTheReason();
    void textThatNamesNoFileStartsNoOpener_data();
    void textThatNamesNoFileStartsNoOpener();
    void everyWayToOpenGoesThroughTheLauncher_data();
    void everyWayToOpenGoesThroughTheLauncher();

private:
    // Opens the entry as the user does (Open File unless told otherwise) and returns the
    // messages shown once the launcher has answered.
    QStringList OpenEntry(const std::string& entry, QtShell::Launcher launcher, int& requests,
                          Way way = Way::OpenFileButton);
    QByteArray PathFor(const QByteArray& name) const {
        return QFile::encodeName(files_->path()) + '/' + name;
    }

    TestDesktop& desktop_;
    std::optional<QTemporaryDir> files_;
};

void OpenFileShellTest::init() {
    QVERIFY(desktop_.IsValid());
    desktop_.Clear();
    desktop_.PutFakeXdgOpenOnPath();
    files_.emplace();
    QVERIFY(files_->isValid());
    // A shell started by mistake would make its markers here.
    QVERIFY(QDir::setCurrent(files_->path()));
}

// Names that are not UTF-8 cannot be removed through QDir, which takes text.
void OpenFileShellTest::cleanup() {
    std::filesystem::remove_all(QFile::encodeName(files_->path()).toStdString());
}

QStringList OpenFileShellTest::OpenEntry(const std::string& entry, QtShell::Launcher launcher,
                                         int& requests, Way way) {
    Session session;
    TestPlatform& platform = session.platform;
    CountingShell shell(launcher);
    const Platform scripted = platform.Get();
    const Platform services{scripted.context, scripted.messageBox, shell, scripted.makeFileDialog};
    session.Start(services);
    frmDTB& database =
        session.OpenThroughMain(session.folder.WriteDatabase(QStringLiteral("list.dtb"), {entry}));
    QListView* list = List(database, "List1");
    const QModelIndex row = database.Entries().index(0, 0);
    list->setCurrentIndex(row);
    QPushButton* openFile = Button(database, "Command1");
    // Timer1 enables Open File once it sees the selection.
    (void)QTest::qWaitFor([&] { return openFile->isEnabled(); }, 5000);
    const auto launchesBefore = desktop_.Launches().size();
    switch (way) {
    case Way::OpenFileButton:
        openFile->click();
        break;
    case Way::ReturnOnTheList:
        QTest::keyClick(list, Qt::Key_Return);
        break;
    case Way::DoubleClickOnTheEntry: {
        // The events a real double-click delivers.
        const QPoint at = list->visualRect(row).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        break;
    }
    }
    requests = shell.calls;
    if (requests != 0) {
        // The answer comes after the opener was started (or could not be).
        (void)QTest::qWaitFor(
            [&] {
                return !platform.messageBox.Requests().empty() ||
                       desktop_.Launches().size() > launchesBefore;
            },
            10000);
        QTest::qWait(100);
    }

    QStringList messages;
    for (const MessageRequest& request : platform.messageBox.Requests()) {
        messages << request.text;
    }
    return messages;
}

void OpenFileShellTest::openerGetsTheStoredPath_data() {
    QTest::addColumn<QtShell::Launcher>("launcher");
    QTest::addColumn<QByteArray>("name");
    AddLaunchers("backslash", "x\\cy.txt");
    AddLaunchers("two backslashes", "a\\\\b.txt");
    AddLaunchers("line feed at the end", "notes\n");
    AddLaunchers("Latin-1 bytes", "caf\xe9 \xff.txt");
    AddLaunchers("spaces", "two  words .txt");
    AddLaunchers("quotes", "say \"hi\" it's.txt");
    AddLaunchers("semicolon", "a;touch marker-semicolon;b.txt");
    AddLaunchers("pipe", "a|touch marker-pipe|b.txt");
    AddLaunchers("command substitution", "$(touch marker-dollar).txt");
    AddLaunchers("backticks", "`touch marker-backtick`.txt");
    AddLaunchers("line feeds inside", "first\ntouch marker-newline\n.txt");
    AddLaunchers("leading dash", "--help -rf.txt");
    AddLaunchers("percent and hash", "100% #1 ?x=1&y.txt");
    AddLaunchers("url inside", "https:/example.com/x.html");
}

void OpenFileShellTest::openerGetsTheStoredPath() {
    QFETCH(QtShell::Launcher, launcher);
    QFETCH(QByteArray, name);
    if (launcher == QtShell::Launcher::Gio && !QtShell::HasGio()) {
        QSKIP("this build has no GIO");
    }
    const QByteArray path = PathFor(name);
    QVERIFY(QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/')))));
    TestDesktop::WriteText(path);

    int requests = 0;
    const QStringList messages = OpenEntry(path.toStdString(), launcher, requests);

    QCOMPARE(messages, QStringList());
    QCOMPARE(requests, 1);
    QTRY_COMPARE_WITH_TIMEOUT(desktop_.Launches().size(), 1, 10000);
    const QList<QByteArray> args = desktop_.Launches().first();
    QCOMPARE(args.size(), 1);
    if (launcher == QtShell::Launcher::Gio) {
        // GIO starts the program on the path itself, byte for byte.
        QCOMPARE(args.first(), path);
    } else {
        const QByteArray& url = args.first();
        QVERIFY2(url.startsWith("file:///"), url.constData());
        QCOMPARE(QByteArray::fromPercentEncoding(url.mid(7)), path);
        // Every byte that a shell or an option parser would act on arrives percent-encoded.
        for (const char c : QByteArray(" \"'`$;|&\n\\()*?#<>")) {
            QVERIFY2(!url.contains(c), url.constData());
        }
    }
    QCOMPARE(QDir(files_->path()).entryList({QStringLiteral("marker*")}), QStringList());
}

void OpenFileShellTest::failureNamesTheReason_data() {
    QTest::addColumn<QtShell::Launcher>("launcher");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("reason");
    const QString noProgram = QStringLiteral(
        "Failed to find default application for content type \u2018application/octet-stream\u2019");
    const QString noMethod =
        QStringLiteral("xdg-open: no method available (xdg-open exit status 3)");
    // The names xdg-open's own parsing gets wrong: the message must still name the very file.
    const std::pair<const char*, QByteArray> names[] = {
        {"plain", "data.bin"},
        {"backslash", "x\\cy.bin"},
        {"two backslashes", "a\\\\b.bin"},
        {"line feed at the end", "notes.bin\n"},
        {"Latin-1 bytes", "data \xe9 \xff.bin"},
    };
    for (const auto& [what, name] : names) {
        QTest::newRow(qPrintable(QStringLiteral("GIO: ") + QLatin1String(what)))
            << QtShell::Launcher::Gio << name << noProgram;
        QTest::newRow(qPrintable(QStringLiteral("xdg-open: ") + QLatin1String(what)))
            << QtShell::Launcher::XdgOpen << name << noMethod;
    }
}

void OpenFileShellTest::failureNamesTheReason() {
    QFETCH(QtShell::Launcher, launcher);
    QFETCH(QByteArray, name);
    QFETCH(QString, reason);
    if (launcher == QtShell::Launcher::Gio && !QtShell::HasGio()) {
        QSKIP("this build has no GIO");
    }
    const QByteArray path = PathFor(name);
    TestDesktop::WriteBinary(path);
    TestDesktop::SetAnswer(3, "xdg-open: no method available");

    int requests = 0;
    const QStringList messages = OpenEntry(path.toStdString(), launcher, requests);

    QCOMPARE(requests, 1);
    // The form of every failure message, as for a file that is not there; a name that is not
    // UTF-8 is shown as Windows-1252.
    const QString shown = files_->path() + QLatin1Char('/') + QString::fromLatin1(name);
    QCOMPARE(messages,
             QStringList{QStringLiteral("Could not open \"%1\": %2.").arg(shown, reason)});
}

void OpenFileShellTest::textThatNamesNoFileStartsNoOpener_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("a web address") << QByteArray("https://example.com/$(touch marker-web)");
    QTest::newRow("an option") << QByteArray("--version");
    QTest::newRow("a command") << QByteArray("; touch marker-command");
}

void OpenFileShellTest::textThatNamesNoFileStartsNoOpener() {
    QFETCH(QByteArray, entry);

    int requests = 0;
    const QStringList messages = OpenEntry(entry.toStdString(), QtShell::Launcher::Gio, requests);

    // Taken from the root folder it names no file: the user is told, and nothing is started.
    QCOMPARE(messages,
             QStringList{QStringLiteral("Could not open \"/%1\": No such file or directory.")
                             .arg(QString::fromLatin1(entry))});
    QCOMPARE(requests, 0);
    QCOMPARE(desktop_.Launches().size(), 0);
    QCOMPARE(QDir(files_->path()).entryList({QStringLiteral("marker*")}), QStringList());
}

void OpenFileShellTest::everyWayToOpenGoesThroughTheLauncher_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("opens"); // else no program takes the file
    const std::pair<const char*, Way> ways[] = {
        {"Open File", Way::OpenFileButton},
        {"Return", Way::ReturnOnTheList},
        {"double-click", Way::DoubleClickOnTheEntry},
    };
    for (const auto& [what, way] : ways) {
        QTest::newRow(qPrintable(QLatin1String(what) + QStringLiteral(", opened")))
            << way << QByteArray("x\\cy.txt") << true;
        QTest::newRow(qPrintable(QLatin1String(what) + QStringLiteral(", no program")))
            << way << QByteArray("x\\cy.bin") << false;
    }
}

void OpenFileShellTest::everyWayToOpenGoesThroughTheLauncher() {
    QFETCH(Way, way);
    QFETCH(QByteArray, name);
    QFETCH(bool, opens);
    if (!QtShell::HasGio()) {
        QSKIP("this build has no GIO");
    }
    const QByteArray path = PathFor(name);
    if (opens) {
        TestDesktop::WriteText(path);
    } else {
        TestDesktop::WriteBinary(path);
    }

    int requests = 0;
    const QStringList messages =
        OpenEntry(path.toStdString(), QtShell::Launcher::Gio, requests, way);

    QCOMPARE(requests, 1);
    if (opens) {
        QCOMPARE(messages, QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(desktop_.Launches().size(), 1, 10000);
        QCOMPARE(desktop_.Launches().first(), QList<QByteArray>{path});
    } else {
        QCOMPARE(messages, QStringList{QStringLiteral("Could not open \"%1\": Failed to find "
                                                      "default application for content type "
                                                      "\u2018application/octet-stream\u2019.")
                                           .arg(QFile::decodeName(path))});
        QCOMPARE(desktop_.Launches().size(), 0);
    }
}

int main(int argc, char* argv[]) {
    TestDesktop desktop;
    QApplication application(argc, argv);
    OpenFileShellTest test(desktop);
    return QTest::qExec(&test, argc, argv);
}

#include "OpenFileShellTest.moc"
