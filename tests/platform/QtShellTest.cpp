#include "platform/QtShell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace tessaryn;

// Runs on a real X server (xvfb-run, the xcb platform): Qt's offscreen platform has no opener.
// A fake xdg-open first on PATH records the arguments it is started with, NUL-terminated, so
// that even an argument holding a line feed would be seen whole.
class QtShellTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedWhenNoOpenerExists();
    void handsTheOpenerOneFileUrl_data();
    void handsTheOpenerOneFileUrl();
    void cleanupTestCase();

private:
    QTemporaryDir fakeBin_;
    QTemporaryDir emptyBin_;
    QTemporaryDir records_;
    QByteArray originalPath_;
    int calls_ = 0;
};

void QtShellTest::initTestCase() {
    QVERIFY(fakeBin_.isValid() && emptyBin_.isValid() && records_.isValid());
    QFile script(fakeBin_.filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "printf '%s\\0' \"$@\" > \"$TESSARYN_OPEN_RECORD.part\" &&\n"
                 "  mv \"$TESSARYN_OPEN_RECORD.part\" \"$TESSARYN_OPEN_RECORD\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    originalPath_ = qgetenv("PATH");
}

void QtShellTest::cleanupTestCase() {
    qputenv("PATH", originalPath_);
}

// Measured with Qt 6.4 under xcb: with no opener anywhere on PATH, openUrl says no. Qt keeps an
// opener once found, so this runs before the fake one is put on PATH.
void QtShellTest::refusedWhenNoOpenerExists() {
    qputenv("PATH", QFile::encodeName(emptyBin_.path()));
    QtShell shell;
    const bool taken = shell.OpenWithAssociatedProgram("/tmp/a b.mp3");
    qputenv("PATH", originalPath_);
    QVERIFY(!taken);
}

void QtShellTest::handsTheOpenerOneFileUrl_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("blanks") << QByteArray("/tmp/My Music/a  b.mp3");
    QTest::newRow("double quotes") << QByteArray("/tmp/say \"hi\" \"there.mp3");
    QTest::newRow("single quotes") << QByteArray("/tmp/it's 'x'.mp3");
    QTest::newRow("semicolon") << QByteArray("/tmp/a; touch pwned.mp3");
    QTest::newRow("pipe") << QByteArray("/tmp/a | touch pwned.mp3");
    QTest::newRow("command substitution") << QByteArray("/tmp/$(touch pwned).mp3");
    QTest::newRow("backticks") << QByteArray("/tmp/`touch pwned`.mp3");
    QTest::newRow("line feed") << QByteArray("/tmp/line\nbreak.mp3");
    QTest::newRow("leading dash") << QByteArray("/-rf/--help.mp3");
    QTest::newRow("percent, hash, question mark") << QByteArray("/tmp/100%25 #1?.mp3");
    QTest::newRow("non-ASCII UTF-8") << QByteArray("/tmp/M\xc3\xbcsik/\xc3\xa7.mp3");
    // An entry from a list made on Windows: Windows-1252 bytes, not UTF-8.
    QTest::newRow("bytes that are not UTF-8") << QByteArray("/tmp/M\xfcsik/Caf\xe9.mp3");
    QTest::newRow("double slash at the start") << QByteArray("//srv/share/a.mp3");
}

void QtShellTest::handsTheOpenerOneFileUrl() {
    QFETCH(QByteArray, path);
    qputenv("PATH", QFile::encodeName(fakeBin_.path()) + ':' + originalPath_);
    const QString record = records_.filePath(QStringLiteral("call-%1").arg(++calls_));
    qputenv("TESSARYN_OPEN_RECORD", QFile::encodeName(record));

    QtShell shell;
    QVERIFY(shell.OpenWithAssociatedProgram(path.toStdString()));

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray recorded = file.readAll();
    QVERIFY2(recorded.endsWith('\0'), recorded.constData());
    const QList<QByteArray> args = recorded.chopped(1).split('\0');
    QCOMPARE(args.size(), 1);

    // Measured: Qt hands over the URL in its encoded form, plain ASCII with every byte that could
    // mean something to a shell or an option parser percent-encoded.
    const QByteArray& arg = args.constFirst();
    QVERIFY2(arg.startsWith("file:///"), arg.constData());
    for (const char c : arg) {
        QVERIFY2(c > ' ' && c < 127 && QByteArray("\"`|\\<>").indexOf(c) < 0, arg.constData());
    }
    const QByteArray scheme("file://");
    QCOMPARE(QByteArray::fromPercentEncoding(arg.mid(scheme.size())), path);
    const QUrl url = QUrl::fromEncoded(arg, QUrl::StrictMode);
    QVERIFY(url.isValid());
    QVERIFY(url.isLocalFile());
    if (QUtf8StringView(path).isValidUtf8()) {
        QCOMPARE(url.toLocalFile(), QString::fromUtf8(path));
    }
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

QTEST_MAIN(QtShellTest)
#include "QtShellTest.moc"
