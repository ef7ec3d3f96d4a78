// The threads beside the window's give way to it: each runs as batch work once it said so, and
// so does every thread it starts; the thread that started it keeps its own standing.
#include "core/WorkerPriority.h"
#include "core/SideThread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace tessaryn {
namespace {

struct Standing {
    int policy = -1;
    int nice = 0;
};

Standing ThisThread() {
    return {sched_getscheduler(0), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))};
}

TEST(WorkerPriority, AThreadThatYieldsRunsAsBatchWorkAndSoDoItsOwnThreads) {
    const Standing caller = ThisThread();
    ASSERT_EQ(caller.policy, SCHED_OTHER);
    Standing worker;
    Standing started;
    std::thread([&] {
        YieldToWindowThread();
        worker = ThisThread();
        std::thread([&] { started = ThisThread(); }).join();
    }).join();

    EXPECT_EQ(worker.policy, SCHED_BATCH);
    // Batch work keeps its share of the processor: a load on an idle machine is no slower.
    EXPECT_EQ(worker.nice, caller.nice);
    EXPECT_EQ(started.policy, SCHED_BATCH);
    EXPECT_EQ(ThisThread().policy, caller.policy);
    EXPECT_EQ(ThisThread().nice, caller.nice);
}

TEST(WorkerPriority, SideThreadsYield) {
    Standing side;
    {
        SideThread thread;
        ASSERT_TRUE(thread.Start([&] { side = ThisThread(); }));
        thread.Join();
    }
    EXPECT_EQ(side.policy, SCHED_BATCH);
    EXPECT_EQ(ThisThread().policy, SCHED_OTHER);
}

} // namespace
} // namespace tessaryn
