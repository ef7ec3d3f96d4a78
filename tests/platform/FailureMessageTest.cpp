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
}

void FailureMessageTest::namesTheFileAndTheReason() {
    QFETCH(QString, action);
    QFETCH(QByteArray, path);
    QFETCH(int, error);
    QFETCH(QByteArray, detail);
    QFETCH(QString, text);
    FileError failure = FileError::FromErrno(path.toStdString(), error);
    failure.detail = detail.toStdString();
    QCOMPARE(FileFailureText(action, failure), text);
}

QTEST_GUILESS_MAIN(FailureMessageTest)
#include "FailureMessageTest.moc"
