// Many starts at once from one application folder, each with a database of its own on the
// command line, as a file manager starts one instance per selected file. They all write the one
// Cmd.dat; each must still list its own database, never the one another start wrote there.
#include "support/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>
#include <signal.h>
#include <vector>

using namespace tessaryn::test;

namespace {

constexpr int kTimeoutMs = 60000;

// The probe of one start: started, then held before its load step until Go().
class Probe {
public:
    Probe(const QString& program, const QString& database) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setWorkingDirectory(QDir::tempPath());
        process_.start(program, {database});
    }
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Whether it came up to the point where it waits.
    bool WaitUntilReady() {
        while (!output_.contains("ready\n")) {
            if (!process_.waitForReadyRead(kTimeoutMs)) {
                return false;
            }
            output_ += process_.readAllStandardOutput();
        }
        output_.remove(0, output_.indexOf("ready\n") + 6);
        return true;
    }

    // QProcess buffers what is written: wait until the byte is in the pipe, or the probes
    // would go one after another, each as the one before it ends.
    bool Go() {
        process_.write("g", 1);
        return process_.waitForBytesWritten(kTimeoutMs);
    }

    // What its database window listed, or why there is nothing to show.
    QByteArray Listed() {
        if (!process_.waitForFinished(kTimeoutMs)) {
            return "<still running>";
        }
        output_ += process_.readAllStandardOutput();
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
            return "<ended with " + QByteArray::number(process_.exitCode()) + ": " +
                   process_.readAllStandardError() + ">";
        }
        return output_;
    }

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace

class ParallelStartTest : public QObject {
    Q_OBJECT

private slots:
    void eachStartListsItsOwnDatabase_data();
    void eachStartListsItsOwnDatabase();
    void theProgramOpensOnlyItsOwnDatabase();
};

void ParallelStartTest::eachStartListsItsOwnDatabase_data() {
    QTest::addColumn<int>("together"); // starts released at the same moment
    QTest::addColumn<int>("rounds");
    QTest::newRow("two at once, as a file manager opens two selected files") << 2 << 40;
    QTest::newRow("sixteen at once") << 16 << 8;
}

void ParallelStartTest::eachStartListsItsOwnDatabase() {
    QFETCH(int, together);
    QFETCH(int, rounds);
    AppFolder folder;
    QVERIFY(folder.IsValid());
    const QString program = folder.FilePath(QStringLiteral("tessaryn"));
    QVERIFY(QFile::copy(QStringLiteral(TESSARYN_START_PROBE), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));

    std::vector<QString> databases;
    for (int i = 0; i < together; ++i) {
        databases.push_back(folder.WriteDatabase(QStringLiteral("start %1.dtb").arg(i),
                                                 {"/entry of start " + std::to_string(i)}));
    }

    QStringList wrong;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < together; ++i) {
            probes.push_back(
                std::make_unique<Probe>(program, databases[static_cast<std::size_t>(i)]));
        }
        for (auto& probe : probes) {
            QVERIFY(probe->WaitUntilReady());
        }
        for (auto& probe : probes) {
            QVERIFY(probe->Go());
        }
        for (int i = 0; i < together; ++i) {
            const QByteArray expected = "DATABASE\n/entry of start " + QByteArray::number(i) + "\n";
            const QByteArray listed = probes[static_cast<std::size_t>(i)]->Listed();
            if (listed != expected) {
                wrong << QStringLiteral("round %1, start %2 listed: %3")
                             .arg(round)
                             .arg(i)
                             .arg(QString::fromUtf8(listed).replace(QLatin1Char('\n'),
                                                                    QLatin1String(" | ")));
            }
        }
    }
    QVERIFY2(
        wrong.isEmpty(),
        qPrintable(QStringLiteral("%1 of %2 starts:\n").arg(wrong.size()).arg(together * rounds) +
                   wrong.join(QLatin1Char('\n'))));
}

// The program itself, started many times at once with nothing held back, watched from outside:
// strace records every file each start opens, and each must open its own database and no other.
void ParallelStartTest::theProgramOpensOnlyItsOwnDatabase() {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        QSKIP("strace is not installed");
    }
    constexpr int kTogether = 16;
    constexpr int kRounds = 4;
    AppFolder folder;
    QVERIFY(folder.IsValid());
    const QString program = folder.FilePath(QStringLiteral("tessaryn"));
    QVERIFY(QFile::copy(QStringLiteral(TESSARYN_EXECUTABLE), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
    std::vector<QString> databases;
    for (int i = 0; i < kTogether; ++i) {
        databases.push_back(folder.WriteDatabase(QStringLiteral("start %1.dtb").arg(i),
                                                 {"/entry of start " + std::to_string(i)}));
    }

    QStringList wrong;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> traced;
        std::vector<QString> traces;
        for (int i = 0; i < kTogether; ++i) {
            traces.push_back(folder.FilePath(QStringLiteral("trace %1 %2").arg(round).arg(i)));
            auto process = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->setWorkingDirectory(QDir::tempPath());
            process->start(strace,
                           {QStringLiteral("-f"), QStringLiteral("-qq"),
                            QStringLiteral("--seccomp-bpf"), QStringLiteral("-e"),
                            QStringLiteral("trace=open,openat"), QStringLiteral("-o"),
                            traces.back(), program, databases[static_cast<std::size_t>(i)]});
            traced.push_back(std::move(process));
        }
        for (int i = 0; i < kTogether; ++i) {
            QProcess& process = *traced[static_cast<std::size_t>(i)];
            QVERIFY2(process.waitForStarted(kTimeoutMs), qPrintable(process.errorString()));
            // A start has loaded once it opened a database; only then is it ended.
            const QString trace = traces[static_cast<std::size_t>(i)];
            QTRY_VERIFY_WITH_TIMEOUT(AppFolder::ReadFile(trace).contains(".dtb\""), kTimeoutMs);
        }
        for (auto& process : traced) {
            // strace's child is the program; strace ends once it is gone.
            const QByteArray children = AppFolder::ReadFile(
                QStringLiteral("/proc/%1/task/%1/children").arg(process->processId()));
            for (const QByteArray& child : children.split(' ')) {
                if (!child.trimmed().isEmpty()) {
                    ::kill(static_cast<pid_t>(child.trimmed().toLong()), SIGKILL);
                }
            }
            QVERIFY(process->waitForFinished(kTimeoutMs));
        }
        for (int i = 0; i < kTogether; ++i) {
            QStringList opened;
            for (const QByteArray& line :
                 AppFolder::ReadFile(traces[static_cast<std::size_t>(i)]).split('\n')) {
                const qsizetype name = line.indexOf("start ");
                if (line.contains(".dtb\"") && name >= 0) {
                    opened << QString::fromUtf8(line.mid(name, line.indexOf(".dtb\"") - name));
                }
            }
            opened.removeDuplicates(); // a load looks at its file before it reads it
            if (opened != QStringList{QStringLiteral("start %1").arg(i)}) {
                wrong << QStringLiteral("round %1, start %2 opened: %3")
                             .arg(round)
                             .arg(i)
                             .arg(opened.join(QStringLiteral(", ")));
            }
        }
    }
    QVERIFY2(
        wrong.isEmpty(),
        qPrintable(QStringLiteral("%1 of %2 starts:\n").arg(wrong.size()).arg(kTogether * kRounds) +
                   wrong.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(ParallelStartTest)
#include "ParallelStartTest.moc"
