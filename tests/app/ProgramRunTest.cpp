#include "support/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <string>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// The program is a GUI and runs until it is closed, so every run ends by being killed.
class RunningProgram {
public:
    RunningProgram(const QString& program, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        // Started from elsewhere, so that only the program's own folder can explain the files.
        process_.setWorkingDirectory(QDir::tempPath());
        process_.start(program, arguments);
    }
    ~RunningProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    QProcess& Process() { return process_; }

private:
    QProcess process_;
};

} // namespace

class ProgramRunTest : public QObject {
    Q_OBJECT

private slots:
    void leavesTheHandOffFileAndTheDatabasesFolder_data();
    void leavesTheHandOffFileAndTheDatabasesFolder();
};

void ProgramRunTest::leavesTheHandOffFileAndTheDatabasesFolder_data() {
    QTest::addColumn<QStringList>("arguments"); // "%1" stands for the program's folder
    QTest::addColumn<QString>("commandLine");
    QTest::newRow("no argument") << QStringList() << QString();
    QTest::newRow("Qt's -style option")
        << QStringList{QStringLiteral("-style")} << QStringLiteral("-style");
    QTest::newRow("Qt's -reverse option")
        << QStringList{QStringLiteral("-reverse")} << QStringLiteral("-reverse");
    QTest::newRow("two arguments joined by one blank")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")}
        << QStringLiteral("-platform xcb");
    QTest::newRow("a database path with blanks")
        << QStringList{QStringLiteral("%1/Databases/My Music.dtb")}
        << QStringLiteral("%1/Databases/My Music.dtb");
    QTest::newRow("quotes inside the argument")
        << QStringList{QStringLiteral("\"%1/x.dtb\"")} << QStringLiteral("\"%1/x.dtb\"");
}

void ProgramRunTest::leavesTheHandOffFileAndTheDatabasesFolder() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, commandLine);
    AppFolder folder;
    QVERIFY(folder.IsValid());
    const QString here = QFile::decodeName(folder.Path().c_str());
    const QString program = folder.FilePath(QStringLiteral("tessaryn"));
    QVERIFY(QFile::copy(QStringLiteral(TESSARYN_EXECUTABLE), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("%1"), here);
    }
    commandLine.replace(QStringLiteral("%1"), here);
    const QByteArray expected =
        AppFolder::DatabaseBytes({QFile::encodeName(commandLine).toStdString()});

    RunningProgram run(program, arguments);
    QVERIFY2(run.Process().waitForStarted(10000), qPrintable(run.Process().errorString()));

    QTRY_COMPARE_WITH_TIMEOUT(folder.HandOffFileBytes(), expected, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder.DatabasesPath()).isDir(), 20000);
    // Still running: start-up went on to show a window instead of failing.
    QCOMPARE(run.Process().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(ProgramRunTest)
#include "ProgramRunTest.moc"
