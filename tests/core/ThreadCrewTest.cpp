// ThreadCrew: every member asked for runs once per round, on a thread of its own, and Run
// returns only when all of them have.
#include "core/ThreadCrew.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace tessaryn {
namespace {

TEST(ThreadCrewTest, EachRoundRunsTheMembersAskedForAndWaitsForThem) {
    constexpr unsigned kSize = 4;
    ThreadCrew crew(kSize);
    ASSERT_EQ(crew.Size(), kSize);
    for (unsigned round = 0; round < 200; ++round) {
        const unsigned asked = 1 + round % (kSize + 1); // one more than the crew, now and then
        std::array<std::atomic<int>, kSize> runs{};
        std::array<std::atomic<bool>, kSize> finished{};
        std::mutex lock;
        std::set<std::thread::id> threads;
        crew.Run(asked, [&](unsigned member) {
            {
                const std::lock_guard guard(lock);
                threads.insert(std::this_thread::get_id());
            }
            if (member != 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ++runs[member];
            finished[member] = true;
        });
        const unsigned expected = std::min(asked, kSize);
        for (unsigned member = 0; member < kSize; ++member) {
            EXPECT_EQ(runs[member].load(), member < expected ? 1 : 0) << "round " << round;
            EXPECT_EQ(finished[member].load(), member < expected) << "round " << round;
        }
        EXPECT_EQ(threads.size(), expected);
        EXPECT_TRUE(threads.contains(std::this_thread::get_id()));
    }
}

// The first round may come before the crew's threads have even started.
TEST(ThreadCrewTest, ARoundRightAfterTheStartRunsEveryMember) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        ThreadCrew crew(3);
        std::atomic<int> runs{0};
        crew.Run(3, [&](unsigned) { ++runs; });
        ASSERT_EQ(runs.load(), 3) << "attempt " << attempt;
    }
}

#ifdef __linux__
// A program pinned to fewer cores (taskset) counts only those.
TEST(ThreadCrewTest, UsableCoresFollowsTheAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    std::size_t firstCore = 0;
    while (!CPU_ISSET(firstCore, &all)) {
        ++firstCore;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(firstCore, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const unsigned pinned = UsableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(pinned, 1U);
    EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
}
#endif

} // namespace
} // namespace tessaryn
