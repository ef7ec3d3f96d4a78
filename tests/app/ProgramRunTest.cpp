#include "support/AppFolder.h"
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <string>
#include <sys/types.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// The program is a GUI and runs until it is closed, so every run ends by being killed.
class RunningProgram {
public:
    RunningProgram(const QString& program, const QStringList& arguments,
                   const QString& home = QString()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!home.isEmpty()) {
            environment.insert(QStringLiteral("HOME"), home);
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        }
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
    void answersHelpAndVersion_data();
    void answersHelpAndVersion();
    void readOnlyCopyKeepsItsFilesInTheUsersDataFolder();
    void terminationSignalsEndItAsAClose_data();
    void terminationSignalsEndItAsAClose();
    void failsInOneLineWithoutADisplay_data();
    void failsInOneLineWithoutADisplay();
    void saysWhyAnAnswerCannotBeWritten_data();
    void saysWhyAnAnswerCannotBeWritten();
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
    // Letters whose UTF-8 form holds 0x8D, which the hand-off stores as a carriage return.
    QTest::newRow("Czech letters") << QStringList{QStringLiteral("%1/Databases/čeština.dtb")}
                                   << QStringLiteral("%1/Databases/čeština.dtb");
    QTest::newRow("a Han letter whose scrambled form holds CR LF")
        << QStringList{QStringLiteral("%1/半.dtb")} << QStringLiteral("%1/半.dtb");
    QTest::newRow("quotes inside the argument")
        << QStringList{QStringLiteral("\"%1/x.dtb\"")} << QStringLiteral("\"%1/x.dtb\"");
    // Only --help and --version given alone are options; with anything more they are words of
    // the path, and so is every other spelling.
    QTest::newRow("--help and a word")
        << QStringList{QStringLiteral("--help"), QStringLiteral("x")} << QStringLiteral("--help x");
    QTest::newRow("a word and --version")
        << QStringList{QStringLiteral("x"), QStringLiteral("--version")}
        << QStringLiteral("x --version");
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << QStringLiteral("-h");
    QTest::newRow("--help with a trailing blank")
        << QStringList{QStringLiteral("--help ")} << QStringLiteral("--help ");
}

void ProgramRunTest::answersHelpAndVersion_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::newRow("--help") << QStringLiteral("--help") << QByteArray("Usage: tessaryn [DATABASE]");
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QByteArray("tessaryn " TESSARYN_VERSION);
}

void ProgramRunTest::answersHelpAndVersion() {
    QFETCH(QString, argument);
    QFETCH(QByteArray, firstLine);
    AppFolder folder;
    QVERIFY(folder.IsValid());
    const QString program = folder.FilePath(QStringLiteral("tessaryn"));
    QVERIFY(QFile::copy(QStringLiteral(TESSARYN_EXECUTABLE), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    const auto before = folder.Snapshot();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display at all: the answer must come before any window is made.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(program, {argument});
    QVERIFY(process.waitForFinished(10000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    QCOMPARE(out.left(out.indexOf('\n')), firstLine);
    QVERIFY(out.endsWith('\n'));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    // Nothing of a start: no hand-off file, no Databases folder.
    QCOMPARE(folder.Snapshot(), before);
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

void ProgramRunTest::terminationSignalsEndItAsAClose_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

// A logout or a `kill` closes the windows as a close box would, so what a close keeps of the
// user's work is kept; the program then ends normally instead of being cut off by the signal.
void ProgramRunTest::terminationSignalsEndItAsAClose() {
    QFETCH(int, signal);
    AppFolder folder;
    const QString program = folder.FilePath(QStringLiteral("tessaryn"));
    QVERIFY(QFile::copy(QStringLiteral(TESSARYN_EXECUTABLE), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    const QString database = folder.WriteDatabase(QStringLiteral("Music.dtb"), {"/a"});

    RunningProgram run(program, {database});
    QVERIFY2(run.Process().waitForStarted(10000), qPrintable(run.Process().errorString()));
    // The hand-off file is written once the program has set itself up.
    QTRY_VERIFY_WITH_TIMEOUT(!folder.HandOffFileBytes().isEmpty(), 20000);
    QVERIFY(::kill(static_cast<pid_t>(run.Process().processId()), signal) == 0);
    QVERIFY(run.Process().waitForFinished(10000));
    QCOMPARE(run.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.Process().exitCode(), 0);
    QCOMPARE(AppFolder::ReadFile(database), AppFolder::DatabaseBytes({"/a"}));
}

// A copy its user may not write beside (another prefix, a read-only mount) keeps its state files
// in the user's data folder, so a database opened from the file manager still gets its hand-off
// file and opens, and its databases in the user's documents folder, where file managers show
// them.
void ProgramRunTest::readOnlyCopyKeepsItsFilesInTheUsersDataFolder() {
    AppFolder install;
    AppFolder home;
    QVERIFY(install.IsValid() && home.IsValid());
    const QString program = install.FilePath(QStringLiteral("tessaryn"));
    QVERIFY(QFile::copy(QStringLiteral(TESSARYN_EXECUTABLE), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    const QString database = home.WriteDatabase(QStringLiteral("My Films.dtb"), {"/media/a.mkv"});
    const auto before = install.Snapshot();
    const ReadOnlyFolder locked(install.Path());
    if (!locked.Made()) {
        QSKIP("cannot make a read-only folder here (a bind mount as root, else chmod)");
    }
    const QString user = home.FilePath(QStringLiteral("home"));

    RunningProgram run(program, {database}, user);
    QVERIFY2(run.Process().waitForStarted(10000), qPrintable(run.Process().errorString()));

    const QString appFolder = user + QStringLiteral("/data/Tessaryn");
    QTRY_COMPARE_WITH_TIMEOUT(AppFolder::ReadFile(appFolder + QStringLiteral("/Cmd.dat")),
                              AppFolder::DatabaseBytes({QFile::encodeName(database).toStdString()}),
                              20000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(user + QStringLiteral("/Documents/Tessaryn")).isDir(),
                             20000);
    QVERIFY(!QFileInfo::exists(appFolder + QStringLiteral("/Databases")));
    QCOMPARE(run.Process().state(), QProcess::Running);
    QCOMPARE(install.Snapshot(), before);
}

void ProgramRunTest::failsInOneLineWithoutADisplay_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no display variable")
        << QString() << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    // A display number no X server is expected to serve.
    QTest::newRow("a display no server answers")
        << QStringLiteral(":9387") << QStringLiteral("could not connect to display :9387");
}

// Qt's own answer is a page about platform plugins and an abort (exit status 134); the user
// needs one line that says what to set.
void ProgramRunTest::failsInOneLineWithoutADisplay() {
    QFETCH(QString, display);
    QFETCH(QString, reason);
    AppFolder folder;
    QVERIFY(folder.IsValid());
    const QString program = folder.FilePath(QStringLiteral("tessaryn"));
    QVERIFY(QFile::copy(QStringLiteral(TESSARYN_EXECUTABLE), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    const auto before = folder.Snapshot();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    process.setProcessEnvironment(environment);
    process.start(program, {});
    QVERIFY(process.waitForFinished(10000));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("tessaryn: cannot open a display (" + reason.toLocal8Bit() +
                        "): set DISPLAY or WAYLAND_DISPLAY\n"));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    // It ended before start-up: nothing of a start is left.
    QCOMPARE(folder.Snapshot(), before);
}

void ProgramRunTest::saysWhyAnAnswerCannotBeWritten_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("--help") << QStringLiteral("--help")
                            << QByteArray("tessaryn: could not write the help text: No space left "
                                          "on device\n");
    QTest::newRow("--version")
        << QStringLiteral("--version")
        << QByteArray("tessaryn: could not write the version: No space left on device\n");
}

// A full disk under stdout: the exit status alone would leave the user guessing.
void ProgramRunTest::saysWhyAnAnswerCannotBeWritten() {
    QFETCH(QString, argument);
    QFETCH(QByteArray, said);
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) {
        QSKIP("no /dev/full here");
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(TESSARYN_EXECUTABLE), {argument});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(), said);
}

QTEST_GUILESS_MAIN(ProgramRunTest)
#include "ProgramRunTest.moc"
