// The program's own start, from a real command line to its database window: a path whose
// letters are stored as carriage returns (their UTF-8 form holds 0x8D) names its database
// whole, in the window's list and in Cmd.dat.
#include "support/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace tessaryn::test;

namespace {

constexpr int kTimeoutMs = 60000;

} // namespace

class CommandLineLettersTest : public QObject {
    Q_OBJECT

private slots:
    void theDatabaseOfTheCommandLineIsListed_data();
    void theDatabaseOfTheCommandLineIsListed();
};

void CommandLineLettersTest::theDatabaseOfTheCommandLineIsListed_data() {
    QTest::addColumn<QString>("folder"); // below the application folder
    QTest::addColumn<QString>("name");
    QTest::newRow("Czech") << QStringLiteral("x") << QStringLiteral("čeština.dtb");
    QTest::newRow("Han, whose scrambled form holds CR LF")
        << QStringLiteral("半") << QStringLiteral("半.dtb");
    QTest::newRow("Cyrillic and Latin") << QStringLiteral("Íslenska") << QStringLiteral("эō.dtb");
}

void CommandLineLettersTest::theDatabaseOfTheCommandLineIsListed() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    AppFolder app;
    QVERIFY(app.IsValid());
    const QString program = app.FilePath(QStringLiteral("tessaryn"));
    QVERIFY(QFile::copy(QStringLiteral(TESSARYN_START_PROBE), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(app.FilePath(folder)));
    const QString database =
        app.WriteDatabase(folder + QLatin1Char('/') + name, {"/čtení/半分.txt", "/b.txt"});

    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    start.setProcessEnvironment(environment);
    start.start(program, {database});
    QVERIFY2(start.waitForStarted(kTimeoutMs), qPrintable(start.errorString()));
    start.write("g", 1); // the probe waits for one byte before its load step
    QVERIFY(start.waitForFinished(kTimeoutMs));
    QCOMPARE(start.exitCode(), 0);

    QCOMPARE(start.readAllStandardOutput(),
             QByteArray("ready\nDATABASE\n/čtení/半分.txt\n/b.txt\n"));
    QCOMPARE(app.HandOffFileBytes(),
             AppFolder::DatabaseBytes({QFile::encodeName(database).toStdString()}));
}

QTEST_GUILESS_MAIN(CommandLineLettersTest)
#include "CommandLineLettersTest.moc"
