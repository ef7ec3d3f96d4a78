/*
 * Checks the sentence shown to the user when a file operation fails: the action, the path in
 * quotes, then the reason and a full stop. Each data row supplies a path as raw bytes and an errno
 * value; the single test turns them into a failure, adds the row's detail and compares the
 * finished text. The rows cover the choice of reason, the decoding of the path and the shortening
 * of long paths.
 */
#include "platform/FailureMessage.h"
#include "core/FileError.h"

#include <QtTest>

#include <cerrno>

using namespace tessaryn;

class FailureMessageTest : public QObject {
    Q_OBJECT

private slots:
    void namesTheFileAndTheReason_data();
    void namesTheFileAndTheReason();
};

void FailureMessageTest::namesTheFileAndTheReason_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("detail");
    QTest::addColumn<QString>("text");
    QTest::newRow("permission denied")
        << "Could not save the database" << QByteArray("/home/a/Music.dtb") << EACCES
        << QByteArray() << "Could not save the database \"/home/a/Music.dtb\": Permission denied.";
    QTest::newRow("no such file") << "Could not open" << QByteArray("/tmp/gone.mp3") << ENOENT
                                  << QByteArray()
                                  << "Could not open \"/tmp/gone.mp3\": No such file or directory.";
    // ESRCH has a system text of its own, which must not appear once a detail is given.
    QTest::newRow("own detail replaces the system's text")
        << "Could not open" << QByteArray("/tmp/a.mp3") << ESRCH
        << QByteArray("No program to open it with was found")
        << "Could not open \"/tmp/a.mp3\": No program to open it with was found.";
    QTest::newRow("non-ASCII UTF-8 path")
        << "Could not read the database" << QByteArray("/home/a/M\xc3\xbcsik.dtb") << EIO
        << QByteArray()
        << QString::fromUtf8("Could not read the database \"/home/a/Müsik.dtb\": "
                             "Input/output error.");
    // Placeholders in a path are the file's own name, not slots for the reason.
    QTest::newRow("path holding %1 and %2")
        << "Could not delete" << QByteArray("/tmp/100%1 %2.dtb") << EPERM << QByteArray()
        << "Could not delete \"/tmp/100%1 %2.dtb\": Operation not permitted.";

    // A long path shows its last 240 bytes, cut at a character, after an ellipsis.
    const QString more(QChar(0x2026));
    // The slash and 239 letters make exactly 240 bytes, the longest path that is shown without an
    // ellipsis.
    const QByteArray path240 = "/" + QByteArray(239, 'b');
    QTest::newRow("240 bytes show whole")
        << "Could not open" << path240 << ENOENT << QByteArray()
        << "Could not open \"" + QString(path240) + "\": No such file or directory.";
    // The ending "/name.txt" takes 9 of the 240 bytes, which leaves room for 231 of the letters
    // before it.
    QTest::newRow("a longer path shows its end")
        << "Could not open"
        << "/" + QByteArray(5000, 'a') + "/name.txt" << ENAMETOOLONG << QByteArray()
        << "Could not open \"" + more + QString(231, QLatin1Char('a')) +
               "/name.txt\": File name too long.";
    QByteArray euros = "/";
    for (int i = 0; i < 200; ++i) {
        euros += "\xe2\x82\xac";
    }
    // "x.txt" takes 5 of the last 240 bytes, leaving 235 for euro signs of 3 bytes each: 78 whole
    // ones and one stray byte, which is dropped rather than shown as a broken character.
    QTest::newRow("the cut falls inside a character")
        << "Could not open" << euros + "x.txt" << ENAMETOOLONG << QByteArray()
        << "Could not open \"" + more + QString(78, QChar(0x20AC)) + "x.txt\": File name too long.";
    // These bytes are not valid UTF-8, so each one is shown as a single character: 4 for ".txt"
    // and 236 for the accented letters, with nothing lost at the cut.
    QTest::newRow("a long Windows-1252 path")
        << "Could not open"
        << "/" + QByteArray(300, '\xe9') + ".txt" << ENAMETOOLONG << QByteArray()
        << "Could not open \"" + more + QString(236, QChar(0xE9)) + ".txt\": File name too long.";
}

void FailureMessageTest::namesTheFileAndTheReason() {
    QFETCH(QString, action);
    QFETCH(QByteArray, path);
    QFETCH(int, error);
    QFETCH(QByteArray, detail);
    QFETCH(QString, text);
    FileError failure = FileError::FromErrno(path.toStdString(), error);
    // An empty detail leaves the system's text for the errno value in use. The path was passed on
    // as bytes, not as a QString, so names in other encodings arrive unchanged.
    failure.detail = detail.toStdString();
    QCOMPARE(FileFailureText(action, failure), text);
}

QTEST_GUILESS_MAIN(FailureMessageTest)
#include "FailureMessageTest.moc"
