// Faults while a database is saved: whatever happens, the file holds the old bytes or the whole
// new ones. Refused targets (read-only, a folder, a missing folder, a parent that is a file,
// the size limit) are covered by the core's save tests; here are the full disk and the kill.
#include "support/SmallDisk.h"

#include "support/ChildProcess.h"
#include "support/ScrambledLines.h"
#include "support/StuckClose.h"
#include "support/TempFolder.h"

#include "core/Crypt.h"
#include "core/Database.h"
#include "core/EntryBuffer.h"
#include "core/LateCloser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

EntryBuffer Entries(const std::string& stem, std::size_t count) {
    EntryBuffer list;
    for (std::size_t i = 0; i < count; ++i) {
        list.Append("/home/ann/" + stem + "/track " + std::to_string(i) + ".ogg");
    }
    return list;
}

// Removes what a killed save left beside the database and says how many there were.
int RemoveTemporaries(const TempFolder& folder, const std::string& keep) {
    int removed = 0;
    for (const std::string& name : folder.Names()) {
        if (name != keep) {
            std::remove(folder.Path(name).c_str());
            ++removed;
        }
    }
    return removed;
}

} // namespace

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk_.Mounted()) {
            GTEST_SKIP() << "no filesystem can be mounted here (not root); the size limit "
                            "case of the core's save tests stands in for a full disk";
        }
    }
    TempFolder folder_;
    SmallDisk disk_{folder_.Path(), 256 * 1024};
};

TEST_F(FullDisk, SaveThatDoesNotFitKeepsTheOldFileAndLeavesNothingElse) {
    const std::string path = folder_.Path("music.dtb");
    const EntryBuffer old = Entries("old", 1000);
    ASSERT_TRUE(SaveDatabase(path, old));
    const std::string oldBytes = ReadBytes(path);
    ASSERT_EQ(oldBytes, ScrambledLines(old.ToVector()));

    const EntryBuffer tooLarge = Entries("new", 8000); // about 300 KiB, more than the disk
    const Result<void> saved = SaveDatabase(path, tooLarge);

    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.Error().path, path);
    EXPECT_EQ(saved.Error().code, std::errc::no_space_on_device);
    EXPECT_EQ(ReadBytes(path), oldBytes);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"music.dtb"});
}

TEST_F(FullDisk, EveryFillLevelGivesTheOldOrTheNewFile) {
    // The new file must fit beside the old one until the rename; each fill level makes the
    // save fail at another point of its writing, or succeed.
    const std::string path = folder_.Path("music.dtb");
    const EntryBuffer old = Entries("old", 1500);
    const EntryBuffer next = Entries("next", 2000);
    int failed = 0;
    int saved = 0;
    for (std::size_t filler = 0; filler <= 200 * 1024; filler += 8 * 1024) {
        std::remove(path.c_str());
        std::remove(folder_.Path("filler").c_str());
        ASSERT_TRUE(SaveDatabase(path, old));
        const std::string oldBytes = ReadBytes(path);
        LateCloser::Drain(); // the last round's replaced file gives its space back
        WriteBytes(folder_.Path("filler"), std::string(filler, 'x'));

        const Result<void> result = SaveDatabase(path, next);

        const std::string now = ReadBytes(path);
        if (!result) {
            ++failed;
            EXPECT_EQ(result.Error().code, std::errc::no_space_on_device) << "filler " << filler;
            EXPECT_EQ(now, oldBytes) << "filler " << filler;
        } else {
            ++saved;
            EXPECT_EQ(now, ScrambledLines(next.ToVector())) << "filler " << filler;
        }
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"filler", "music.dtb"}));
    }
    // Both outcomes must have happened, or the levels missed the interesting range.
    EXPECT_GT(failed, 0);
    EXPECT_GT(saved, 0);
}

// The file a save back replaced keeps its blocks until its last descriptor is closed, on a
// thread of its own: a save that runs out of space while that close is still to come waits for it
// and has the space, as it would have had if the close had been done at once.
TEST_F(FullDisk, SpaceOfAReplacedFileStillToBeClosedCountsForTheNextSave) {
    const std::string path = folder_.Path("music.dtb");
    const EntryBuffer first = Entries("first", 3000); // about 96 KiB each: two fit, three do not
    const EntryBuffer second = Entries("secnd", 3000);
    const EntryBuffer third = Entries("third", 3000);
    ASSERT_TRUE(SaveDatabase(path, first));

    StuckClose stuck; // keeps the closing thread from closing the first file
    ASSERT_TRUE(stuck.Ready());
    LateCloser::Close(stuck.Sending());
    ASSERT_TRUE(SaveDatabase(path, second));
    std::jthread release([&stuck] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stuck.Release();
    });

    const Result<void> saved = SaveDatabase(path, third);
    ASSERT_TRUE(saved) << saved.Error().code.message();
    EXPECT_EQ(ReadBytes(path), ScrambledLines(third.ToVector()));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"music.dtb"});
}

TEST(KilledSave, EveryKillLeavesTheOldOrTheNewFileWhole) {
    TempFolder folder;
    const std::string path = folder.Path("music.dtb");
    const EntryBuffer first = Entries("first", 3000);
    const EntryBuffer second = Entries("second", 4500);
    const std::string firstBytes = ScrambledLines(first.ToVector());
    const std::string secondBytes = ScrambledLines(second.ToVector());
    ASSERT_TRUE(SaveDatabase(path, first));

    // Kills are spread over about two saves' time, so they land in every step of one.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(SaveDatabase(path, i % 2 == 0 ? second : first));
    }
    const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - started) /
                          4;
    std::mt19937 random(20261222);
    std::uniform_int_distribution<long> delay(0, std::max<long>(2 * saveTime.count(), 200));

    constexpr int kKills = 400;
    int damaged = 0;
    int leftovers = 0;
    int foundFirst = 0;
    int foundSecond = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            const char go = 'g';
            (void)!::write(ready[1], &go, 1);
            for (int round = 0;; ++round) {
                (void)SaveDatabase(path, round % 2 == 0 ? second : first);
            }
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1); // the child is about to save
        ::close(ready[0]);
        const timespec pause{0, delay(random) * 1000};
        ::nanosleep(&pause, nullptr);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string now = ReadBytes(path);
        if (now == firstBytes) {
            ++foundFirst;
        } else if (now == secondBytes) {
            ++foundSecond;
        } else {
            ++damaged;
        }
        leftovers += RemoveTemporaries(folder, "music.dtb");
    }
    std::printf("[ KILLS    ] %d saves killed: %d damaged files; %d times the first, %d times "
                "the second database; %d killed mid-write (a temporary file left)\n",
                kKills, damaged, foundFirst, foundSecond, leftovers);
    EXPECT_EQ(damaged, 0);
    // Kills that all fell between saves would prove nothing.
    EXPECT_GT(leftovers, 0);
    EXPECT_GT(foundSecond, 0);
}
