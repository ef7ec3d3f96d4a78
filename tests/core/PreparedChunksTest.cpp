// Chunks prepared beside a load: each comes empty with the room asked for and already in
// memory, no more come than the load said it would fill, and once stopped the waiting ones are
// let go and none come at all.
#include "core/PreparedChunks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace tessaryn {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The sanitizers keep freed memory for themselves, so under them it stays resident.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kFreedMemoryLeaves = false;
#else
constexpr bool kFreedMemoryLeaves = true;
#endif

std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Whether the resident size comes to meet `wanted` within a few seconds.
template <class Wanted> bool ResidentWithin(Wanted wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!wanted(ResidentBytes())) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(PreparedChunks, GivesEmptyChunksUntilTheTotalIsCoveredThenNone) {
    PreparedChunks prepared(kMiB, 2 * kMiB + kMiB / 2);
    for (int i = 0; i < 3; ++i) {
        const EntryChunk chunk = prepared.Take();
        EXPECT_GE(chunk.Capacity(), kMiB) << "chunk " << i;
        EXPECT_EQ(chunk.Count(), 0U) << "chunk " << i;
        EXPECT_EQ(chunk.Bytes(), 0U) << "chunk " << i;
    }
    EXPECT_LT(prepared.Take().Capacity(), kMiB);
}

// A load on several threads takes a chunk only when one waits, and makes its own otherwise:
// each of those counts against the total, so no chunk is prepared that the load never needs.
TEST(PreparedChunks, ReadyChunksOrNoneAndWhatTheCallerMadeCounts) {
    PreparedChunks prepared(kMiB, 4 * kMiB);
    // Whatever the thread has done by now, the four are covered by what is taken and made.
    std::size_t covered = 0;
    while (covered < 4) {
        const EntryChunk chunk = prepared.TakeReady();
        EXPECT_EQ(chunk.Count(), 0U);
        ++covered;
    }
    EXPECT_LT(prepared.Take().Capacity(), kMiB) << "a fifth chunk was prepared";
    EXPECT_LT(prepared.TakeReady().Capacity(), kMiB);
}

TEST(PreparedChunks, PreparedRoomIsInMemoryBeforeItIsFilled) {
    // Larger than any allocation the C library serves from memory it already holds, so the
    // room is fresh and only the preparing thread's writes can have brought it in.
    constexpr std::size_t kRoom = 96 * kMiB;
    const std::size_t before = ResidentBytes();
    PreparedChunks prepared(kRoom, kRoom);
    const EntryChunk chunk = prepared.Take();
    ASSERT_GE(chunk.Capacity(), kRoom);
    EXPECT_GE(ResidentBytes(), before + kRoom - kMiB);
}

TEST(PreparedChunks, StoppedLetsTheWaitingChunksGoAndGivesNoMore) {
    constexpr std::size_t kRoom = 48 * kMiB; // fresh memory, as above
    const std::size_t before = ResidentBytes();
    PreparedChunks prepared(kRoom, 10 * kRoom);
    const EntryChunk taken = prepared.Take();
    ASSERT_GE(taken.Capacity(), kRoom);
    // The taken chunk and the two prepared behind it.
    EXPECT_TRUE(ResidentWithin([&](std::size_t bytes) { return bytes >= before + 3 * kRoom; }))
        << "two chunks were never prepared";

    prepared.Stop();
    // The last of the two may still be on its way; it goes as soon as it comes.
    if (kFreedMemoryLeaves) {
        EXPECT_TRUE(ResidentWithin([&](std::size_t bytes) { return bytes < before + 2 * kRoom; }))
            << "the waiting chunks stayed";
    }
    EXPECT_LT(prepared.Take().Capacity(), kMiB);
}

} // namespace
} // namespace tessaryn
