/*
 * Checks which folders and which command line text the program works with. Paths come from a
 * temporary root built anew for each row, while the user's data and documents folders come from a
 * home shared by all tests, set up once before the first of them. The folder tests compare the
 * returned path and also look at which folders exist afterwards, because choosing the user's
 * folders creates them and choosing the program's own must not. The state folder test changes
 * environment variables for a moment and puts them back.
 */
#include "platform/QtProgramContext.h"
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <vector>

using namespace tessaryn;
using tessaryn::test::ReadOnlyFolder;

namespace {

// Resolves links and ".." so that two spellings of one folder compare equal. The folder must
// exist, as QDir gives an empty path otherwise.
QString Canonical(const QString& folder) {
    return QDir(folder).canonicalPath();
}

// The result depends on the test mode, HOME and the application name, so it is meaningful only
// after initTestCase() has set all three.
QString DataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace

class ProgramContextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void joinArguments_data();
    void joinArguments();
    void reportsTheExecutablesFolder();
    void applicationFolderFor_data();
    void applicationFolderFor();
    void stateFolderFollowsTheEnvironment();

private:
    // A member, so that the home outlasts every test; it is removed from the disk together with
    // the test object.
    QTemporaryDir home_;
};

void ProgramContextTest::initTestCase() {
    // The user's data folder moves under ~/.qttest and the documents folder into a home of the
    // test's own, so the test never touches the real ones.
    QVERIFY(home_.isValid());
    qputenv("HOME", QFile::encodeName(home_.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("Tessaryn"));
}

void ProgramContextTest::joinArguments_data() {
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("no arguments") << QList<QByteArray>{} << QByteArray();
    QTest::newRow("one with blanks and quotes")
        << QList<QByteArray>{"/home/a/My \"Best\"  Songs.dtb"}
        << QByteArray("/home/a/My \"Best\"  Songs.dtb");
    QTest::newRow("several, single spaces") << QList<QByteArray>{"/home/a/My", "Songs.dtb", "x"}
                                            << QByteArray("/home/a/My Songs.dtb x");
    QTest::newRow("Qt's own options kept")
        << QList<QByteArray>{"-style", "fusion", "-reverse", "--", "-platform"}
        << QByteArray("-style fusion -reverse -- -platform");
    QTest::newRow("bytes that are not UTF-8")
        << QList<QByteArray>{"/d/M\xfcsik.dtb"} << QByteArray("/d/M\xfcsik.dtb");
}

void ProgramContextTest::joinArguments() {
    QFETCH(QList<QByteArray>, args);
    QFETCH(QByteArray, text);
    // The first entry is the program's own name, which must not turn up in the joined text.
    std::vector<const char*> argv{"tessaryn"};
    for (const QByteArray& arg : args) {
        // Only pointers are stored: the bytes stay in args, which must remain unchanged until the
        // call below is done.
        argv.push_back(arg.constData());
    }
    // An argument array ends with a null pointer that the count leaves out: for three arguments
    // the vector has 5 entries and the count passed on is 4.
    argv.push_back(nullptr);
    const std::string joined =
        QtProgramContext::JoinArguments(static_cast<int>(argv.size() - 1), argv.data());
    QCOMPARE(QByteArray::fromStdString(joined), text);
}

// Tests run the executable from the build tree, which is not the installed bin folder.
void ProgramContextTest::reportsTheExecutablesFolder() {
    const QtProgramContext context{std::string()};
    const QString reported =
        QFile::decodeName(QByteArray::fromStdString(context.ReportedApplicationFolder()));
    QCOMPARE(Canonical(reported), Canonical(QStringLiteral(TESSARYN_TEST_BINARY_DIR)));
}

// The user's folders are expected in two cases: the program runs from the installed folder,
// however that is spelled or linked, or its own folder is read-only. A folder inside the installed
// one is not a match, so comparing only the start of the path would fail that row.
void ProgramContextTest::applicationFolderFor_data() {
    QTest::addColumn<QString>("exeFolder");       // relative to a temporary root
    QTest::addColumn<QString>("installedFolder"); // relative to the same root
    QTest::addColumn<bool>("readOnly");           // the user may not create files in exeFolder
    QTest::addColumn<bool>("usesDataFolder");
    QTest::newRow("build tree") << "build/app"
                                << "prefix/bin" << false << false;
    QTest::newRow("installed bin folder") << "prefix/bin"
                                          << "prefix/bin" << false << true;
    QTest::newRow("installed bin folder, spelled otherwise")
        << "prefix/bin"
        << "prefix/lib/../bin/" << false << true;
    QTest::newRow("installed bin folder through a link") << "prefix/bin"
                                                         << "bin-link" << false << true;
    QTest::newRow("folder inside the bin folder") << "prefix/bin/copy"
                                                  << "prefix/bin" << false << false;
    QTest::newRow("bin folder of another prefix") << "other/bin"
                                                  << "prefix/bin" << false << false;
    QTest::newRow("read-only bin folder of another prefix") << "other/bin"
                                                            << "prefix/bin" << true << true;
    QTest::newRow("read-only copy in the build tree") << "build/app"
                                                      << "prefix/bin" << true << true;
}

void ProgramContextTest::applicationFolderFor() {
    QFETCH(QString, exeFolder);
    QFETCH(QString, installedFolder);
    QFETCH(bool, readOnly);
    QFETCH(bool, usesDataFolder);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // "prefix/lib" is needed by the row that goes through "prefix/lib/../bin/", and making
    // "prefix/bin/copy" makes the bin folder along the way.
    for (const char* folder : {"build/app", "prefix/bin/copy", "prefix/lib", "other/bin"}) {
        QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
    }
    QVERIFY(QFile::link(root.filePath(QStringLiteral("prefix/bin")),
                        root.filePath(QStringLiteral("bin-link"))));
    const QString data = DataFolder();
    // Guards the recursive removal that follows: if the test mode were not in force, this would be
    // the user's real data folder. The documents folder gets the same check against the test's
    // home.
    QVERIFY(data.contains(QStringLiteral(".qttest")));
    // Rows share one home, so what an earlier row created is cleared; otherwise the existence
    // checks at the end would tell nothing about this row. Removing a folder that does not exist
    // counts as success.
    QVERIFY(QDir(data).removeRecursively());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                              QStringLiteral("/Tessaryn");
    QVERIFY(documents.startsWith(home_.path()));
    QVERIFY(QDir(documents).removeRecursively());

    const QString exe = root.filePath(exeFolder);
    // Declared after the root and so destroyed before it, while the folder it covers still exists.
    std::optional<ReadOnlyFolder> locked;
    if (readOnly) {
        locked.emplace(QFile::encodeName(exe).toStdString());
        // Where no folder can be made read-only the row is skipped, since both functions would
        // then find a writable folder and choose otherwise.
        if (!locked->Made()) {
            QSKIP("cannot make a read-only folder here (a bind mount as root, else chmod)");
        }
    }
    const std::string folder = ApplicationFolderFor(exe, root.filePath(installedFolder));
    const std::string databases = DatabaseFolderFor(exe, root.filePath(installedFolder));

    // The user's own folders: the state files in the hidden data folder, the databases where
    // documents are kept; a copy in its own folder keeps both beside itself.
    if (usesDataFolder) {
        QCOMPARE(QByteArray::fromStdString(folder), QFile::encodeName(data));
        QVERIFY(data.endsWith(QStringLiteral("/Tessaryn")));
        QVERIFY(QDir(data).exists());
        QCOMPARE(QByteArray::fromStdString(databases), QFile::encodeName(documents));
        QVERIFY(QDir(documents).exists());
    } else {
        QCOMPARE(QByteArray::fromStdString(folder), QFile::encodeName(exe));
        QVERIFY(!QDir(data).exists());
        // An empty string means that there is no separate folder for databases.
        QCOMPARE(databases, std::string());
        QVERIFY(!QDir(documents).exists());
    }
}

// Where unsaved edits are kept: the user's state folder, never the application folder.
void ProgramContextTest::stateFolderFollowsTheEnvironment() {
    const QByteArray home = qgetenv("HOME");
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    // An empty value and an unset variable must be told apart here, or the restoring step could
    // leave the variable set to nothing.
    const bool stateSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    // Built before the variables change, so the checks also show that the folder is looked up at
    // each call and not remembered from construction.
    const QtProgramContext context("");
    qputenv("HOME", "/home/eve");
    qputenv("XDG_STATE_HOME", "/var/state/eve");
    QCOMPARE(context.UserStateFolder(), std::string("/var/state/eve/Tessaryn"));
    // Without the variable the folder falls back to .local/state under HOME, here
    // "/home/eve/.local/state", with the program's name added as before.
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(context.UserStateFolder(), std::string("/home/eve/.local/state/Tessaryn"));
    qputenv("HOME", home);
    // If the variable was not set at the start, the removal above has already brought that state
    // back.
    if (stateSet) {
        qputenv("XDG_STATE_HOME", state);
    }
}

QTEST_GUILESS_MAIN(ProgramContextTest)
#include "ProgramContextTest.moc"
