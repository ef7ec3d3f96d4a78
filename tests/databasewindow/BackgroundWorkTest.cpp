// The worker the load and the save run on: where and how often its outcome is heard.
#include "databasewindow/BackgroundWork.h"

#include <QtTest>

#include <sched.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace tessaryn;

namespace {

using Work = BackgroundWork<int>;

// Work that lasts long enough to be waited for, and says which thread it ran on.
Work::Work Slow(int outcome, std::thread::id* ranOn = nullptr) {
    return [outcome, ranOn] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (ranOn != nullptr) {
            *ranOn = std::this_thread::get_id();
        }
        return outcome;
    };
}

// What the outcome's receiver heard, and on which thread.
struct Heard {
    std::vector<int> outcomes;
    std::vector<std::thread::id> threads;

    Work::Finished Recorder() {
        return [this](const int& outcome) {
            outcomes.push_back(outcome);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

// An owner that must hear its work's outcome even as it goes, as a save at close must.
struct WaitingOwner {
    Work work{QStringLiteral("WaitingOwner")};
    ~WaitingOwner() { work.Wait(); }
};

} // namespace

class BackgroundWorkTest : public QObject {
    Q_OBJECT

private slots:
    void outcomeIsHeardOnceOnTheStartingThread();
    void waitHearsTheOutcomeAlsoFromADestructor();
    void abandonedWorkIsNeverHeard();
    void whatHearsTheOutcomeMayStartTheNextWork();
    void workGivesWayToTheStartingThread();
};

void BackgroundWorkTest::outcomeIsHeardOnceOnTheStartingThread() {
    Heard heard;
    std::thread::id ranOn;
    Work work(QStringLiteral("Test"));
    work.Start(Slow(7, &ranOn), heard.Recorder());
    QVERIFY(work.Running());
    QVERIFY(heard.outcomes.empty());
    QTRY_COMPARE(heard.outcomes, std::vector<int>{7});
    QVERIFY(!work.Running());
    QCOMPARE(heard.threads.front(), std::this_thread::get_id());
    QVERIFY(ranOn != std::this_thread::get_id());

    // Waited for, it is heard within Wait, and the event loop does not deliver it again.
    work.Start(Slow(8), heard.Recorder());
    work.Wait();
    QCOMPARE(heard.outcomes, (std::vector<int>{7, 8}));
    QTest::qWait(50);
    QCOMPARE(heard.outcomes, (std::vector<int>{7, 8}));
}

void BackgroundWorkTest::waitHearsTheOutcomeAlsoFromADestructor() {
    Heard heard;
    auto owner = std::make_unique<WaitingOwner>();
    owner->work.Start(Slow(3), heard.Recorder());
    owner.reset();
    QCOMPARE(heard.outcomes, std::vector<int>{3});
    QTest::qWait(50);
    QCOMPARE(heard.outcomes, std::vector<int>{3});
}

void BackgroundWorkTest::abandonedWorkIsNeverHeard() {
    Heard heard;
    {
        Work work(QStringLiteral("Test"));
        work.Start(Slow(1), heard.Recorder());
        work.Abandon();
        QVERIFY(!work.Running());
        QTest::qWait(50);
        work.Start(Slow(2), heard.Recorder()); // the destructor abandons it too
    }
    QTest::qWait(50);
    QVERIFY(heard.outcomes.empty());
}

void BackgroundWorkTest::whatHearsTheOutcomeMayStartTheNextWork() {
    Heard heard;
    Work work(QStringLiteral("Test"));
    Work::Finished last = heard.Recorder();
    work.Start(Slow(1), [&](const int& outcome) {
        heard.outcomes.push_back(outcome);
        work.Start(
            [] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                return 2;
            },
            last);
    });
    work.Wait();
    QCOMPARE(heard.outcomes, std::vector<int>{1});
    // The first work's own word that it ended is still on its way; it must neither wait for
    // the next work, holding up the window, nor hand on that work's outcome early.
    QTest::qWait(100);
    QVERIFY(work.Running());
    QCOMPARE(heard.outcomes, std::vector<int>{1});
    QTRY_COMPARE_WITH_TIMEOUT(heard.outcomes, (std::vector<int>{1, 2}), 10'000);
}

// A load or a save never takes a core from the window's thread when both want one.
void BackgroundWorkTest::workGivesWayToTheStartingThread() {
    Work work(QStringLiteral("Batch"));
    Heard heard;
    work.Start([] { return sched_getscheduler(0); }, heard.Recorder());
    work.Wait();
    QCOMPARE(heard.outcomes, std::vector<int>{SCHED_BATCH});
    QCOMPARE(sched_getscheduler(0), SCHED_OTHER);
}

QTEST_MAIN(BackgroundWorkTest)
#include "BackgroundWorkTest.moc"
