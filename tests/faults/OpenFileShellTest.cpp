// Entries that look like commands, options or URLs, opened for real: Open File goes through the
// real desktop request to an opener, here a fake xdg-open first on PATH that records its
// arguments. It must get exactly one file:// URL of the stored path, and no shell may run.
// Needs a display (run under xvfb-run with the xcb platform), since the offscreen platform has
// no opener at all.
#include "support/AppFolder.h"
#include "support/Session.h"
#include "support/TestPlatform.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"
#include "platform/QtShell.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// The real request, counted, so a case can tell that the window never asked for it.
class CountingShell final : public Shell {
public:
    bool OpenWithAssociatedProgram(const std::string& path) override {
        ++calls;
        return real.OpenWithAssociatedProgram(path);
    }
    QtShell real;
    int calls = 0;
};

} // namespace

class OpenFileShellTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openerGetsOneFileUrl_data();
    void openerGetsOneFileUrl();
    void textThatNamesNoFileStartsNoOpener_data();
    void textThatNamesNoFileStartsNoOpener();

private:
    // Opens the entry with the database window's Open File and returns the messages shown.
    QStringList OpenEntry(const std::string& entry, int& requests);
    QStringList Recorded() const;

    QTemporaryDir sandbox_;
    QString records_;
    QString files_;
};

void OpenFileShellTest::initTestCase() {
    QVERIFY(sandbox_.isValid());
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        QSKIP("the desktop request needs a display: run under xvfb-run with QT_QPA_PLATFORM=xcb");
    }
    const QString bin = sandbox_.filePath(QStringLiteral("bin"));
    records_ = sandbox_.filePath(QStringLiteral("records"));
    files_ = sandbox_.filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(records_) && QDir().mkpath(files_));
    // Each call leaves one record, its arguments each ended by a NUL byte, put in place whole.
    const QString opener = bin + QStringLiteral("/xdg-open");
    AppFolder::WriteFile(opener,
                         "#!/bin/sh\n"
                         "out=\"$TESSARYN_OPENER_RECORDS/$$\"\n"
                         "for arg in \"$@\"; do printf '%s\\0' \"$arg\"; done > \"$out.part\"\n"
                         "mv \"$out.part\" \"$out\"\n");
    QVERIFY(QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther));
    qputenv("TESSARYN_OPENER_RECORDS", QFile::encodeName(records_));
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    // A shell started by mistake would make its markers here.
    QVERIFY(QDir::setCurrent(files_));
}

// A record still being written is a ".part" file: counting it would read it before its bytes.
QStringList OpenFileShellTest::Recorded() const {
    QStringList records = QDir(records_).entryList(QDir::Files | QDir::NoDotAndDotDot);
    records.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".part")); });
    return records;
}

QStringList OpenFileShellTest::OpenEntry(const std::string& entry, int& requests) {
    Session session;
    TestPlatform& platform = session.platform;
    CountingShell shell;
    const Platform scripted = platform.Get();
    const Platform services{scripted.context, scripted.messageBox, shell, scripted.makeFileDialog};
    session.Start(services);
    frmDTB& database =
        session.OpenThroughMain(session.folder.WriteDatabase(QStringLiteral("list.dtb"), {entry}));
    List(database, "List1")->setCurrentIndex(database.Entries().index(0, 0));
    // Timer1 enables Open File once it sees the selection.
    (void)QTest::qWaitFor([&] { return Button(database, "Command1")->isEnabled(); }, 5000);
    Button(database, "Command1")->click();
    requests = shell.calls;

    QStringList messages;
    for (const MessageRequest& request : platform.messageBox.Requests()) {
        messages << request.text;
    }
    return messages;
}

void OpenFileShellTest::openerGetsOneFileUrl_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("spaces") << QByteArray("two  words .txt");
    QTest::newRow("quotes") << QByteArray("say \"hi\" it's.txt");
    QTest::newRow("semicolon") << QByteArray("a;touch marker-semicolon;b.txt");
    QTest::newRow("pipe") << QByteArray("a|touch marker-pipe|b.txt");
    QTest::newRow("command substitution") << QByteArray("$(touch marker-dollar).txt");
    QTest::newRow("backticks") << QByteArray("`touch marker-backtick`.txt");
    QTest::newRow("newline") << QByteArray("first\ntouch marker-newline\n.txt");
    QTest::newRow("leading dash") << QByteArray("--help -rf.txt");
    QTest::newRow("percent and hash") << QByteArray("100% #1 ?x=1&y.txt");
    QTest::newRow("url inside") << QByteArray("https:/example.com/x.html");
    QTest::newRow("not utf-8") << QByteArray("caf\xe9 \xff.txt");
}

void OpenFileShellTest::openerGetsOneFileUrl() {
    QFETCH(QByteArray, name);
    const QByteArray path = QFile::encodeName(files_) + '/' + name;
    const qsizetype slash = path.lastIndexOf('/');
    QVERIFY(QDir().mkpath(QFile::decodeName(path.left(slash))));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    // Qt cannot remove a name that is not UTF-8 (it names another file), so the row does.
    const auto removeFile = qScopeGuard([&] { ::unlink(path.constData()); });
    for (const QString& old : Recorded()) {
        QFile::remove(records_ + QLatin1Char('/') + old);
    }

    int requests = 0;
    const QStringList messages = OpenEntry(path.toStdString(), requests);

    QCOMPARE(messages, QStringList());
    QCOMPARE(requests, 1);
    QTRY_COMPARE_WITH_TIMEOUT(Recorded().size(), 1, 10000);
    const QByteArray record = AppFolder::ReadFile(records_ + QLatin1Char('/') + Recorded().first());
    const QList<QByteArray> args = record.chopped(record.endsWith('\0') ? 1 : 0).split('\0');
    QCOMPARE(args.size(), 1);
    const QByteArray url = args.first();
    QVERIFY2(url.startsWith("file:///"), url.constData());
    QCOMPARE(QByteArray::fromPercentEncoding(url.mid(7)), path);
    // Every byte that a shell or an option parser would act on arrives percent-encoded.
    for (const char c : QByteArray(" \"'`$;|&\n\\()*?#<>")) {
        QVERIFY2(!url.contains(c), url.constData());
    }
    QCOMPARE(QDir(files_).entryList({QStringLiteral("marker*")}), QStringList());
}

void OpenFileShellTest::textThatNamesNoFileStartsNoOpener_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("a web address") << QByteArray("https://example.com/$(touch marker-web)");
    QTest::newRow("an option") << QByteArray("--version");
    QTest::newRow("a command") << QByteArray("; touch marker-command");
}

void OpenFileShellTest::textThatNamesNoFileStartsNoOpener() {
    QFETCH(QByteArray, entry);
    for (const QString& old : Recorded()) {
        QFile::remove(records_ + QLatin1Char('/') + old);
    }

    int requests = 0;
    const QStringList messages = OpenEntry(entry.toStdString(), requests);

    // Taken from the root folder it names no file: the user is told, and nothing is started.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Could not open \"/") +
                                         QString::fromLatin1(entry)),
             qPrintable(messages.first()));
    QCOMPARE(requests, 0);
    QCOMPARE(Recorded(), QStringList());
    QCOMPARE(QDir(files_).entryList({QStringLiteral("marker*")}), QStringList());
}

QTEST_MAIN(OpenFileShellTest)
#include "OpenFileShellTest.moc"
