// Many starts at once from one application folder, each with a database of its own on the
// command line, as a file manager starts one instance per selected file. They all write the one
// Cmd.dat; each must still list its own database, never the one another start wrote there.
#include "support/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>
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

QTEST_GUILESS_MAIN(ParallelStartTest)
#include "ParallelStartTest.moc"
