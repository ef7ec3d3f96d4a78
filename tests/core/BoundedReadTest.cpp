// Cmd.dat and QUOVA.dat are read only up to a fixed limit, and a database only up to a little
// past the size it had when opened: a planted, huge or endless file costs a bounded read and
// gives no text, or a reported failure, never an exhausted memory.
#include "core/ChunkFiller.h"
#include "core/Database.h"
#include "core/EntryBuffer.h"
#include "core/EntryChunks.h"
#include "core/FileReaders.h"
#include "core/StateFiles.h"

#include "support/CaseName.h"
#include "support/ChildProcess.h"
#include "support/ScrambledLines.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace tessaryn {
namespace {

constexpr std::size_t kLimit = 100;
constexpr std::size_t kMiB = std::size_t{1} << 20;

struct LimitCase {
    const char* name;
    std::string bytes;               // the file, as stored
    std::optional<std::string> text; // what the reader gives, as stored; nullopt: no text
    bool tooLong;                    // the failure is the limit, not a missing field or line

    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

std::string Describe(const Result<std::string>& result) {
    if (result) {
        return "text " + *result;
    }
    return result.Error().code == std::errc::file_too_large ? "too long" : "no text";
}

std::string Expected(const LimitCase& c) {
    return c.text ? "text " + *c.text : (c.tooLong ? "too long" : "no text");
}

class FieldLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(FieldLimit, ReadsOnlyWhatTheLimitAllows) {
    test::TempFolder folder;
    const std::string path = folder.Path("QUOVA.dat");
    test::WriteBytes(path, GetParam().bytes);
    EXPECT_EQ(Describe(ReadFirstField(path, kLimit)), Expected(GetParam()));
}

const std::string kFull(kLimit, 'x');

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldLimit,
    testing::Values(
        LimitCase{"FileOfTheLimitEndsTheField", kFull, kFull, false},
        LimitCase{"CommaRightAfterTheLimit", kFull + ",rest", kFull, false},
        LimitCase{"OneByteTooMany", kFull + "x", std::nullopt, true},
        LimitCase{"OneByteTooManyThenAComma", kFull + "x,", std::nullopt, true},
        LimitCase{"SpacesCountTowardsTheLimit", std::string(kLimit + 1, ' ') + "a", std::nullopt,
                  true},
        LimitCase{"SpacesOnlyWithinTheLimit", std::string(kLimit, ' '), std::nullopt, false},
        LimitCase{"SpacesThenFieldToTheLimit", std::string(50, ' ') + std::string(50, 'y'),
                  std::string(50, 'y'), false},
        LimitCase{"QuoteClosedRightAfterTheLimit", "\"" + std::string(kLimit - 1, 'q') + "\"",
                  std::string(kLimit - 1, 'q'), false},
        LimitCase{"QuoteClosedTooLate", "\"" + kFull + "\"", std::nullopt, true}),
    test::CaseName());

class LineLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(LineLimit, ReadsOnlyWhatTheLimitAllows) {
    test::TempFolder folder;
    const std::string path = folder.Path("Cmd.dat");
    test::WriteBytes(path, GetParam().bytes);
    const Result<std::string> line = ReadFirstLine(path, kLimit);
    // The reader gives the line unscrambled; the table states it as stored.
    EXPECT_EQ(Describe(line ? Result<std::string>(Crypt(*line)) : line), Expected(GetParam()));
}

const std::string kCrs(kLimit, '\r');

INSTANTIATE_TEST_SUITE_P(
    Lines, LineLimit,
    testing::Values(
        LimitCase{"LineOfTheLimit", kFull + "\r\n", kFull, false},
        LimitCase{"LineOfTheLimitWithoutLineEnd", kFull, kFull, false},
        LimitCase{"LineOfTheLimitThenMore", kFull + "\r\n" + std::string(1000, 'z'), kFull, false},
        LimitCase{"OneByteTooMany", kFull + "x\r\n", std::nullopt, true},
        // A doubled carriage return is one byte of the line; the limit counts the line's bytes.
        LimitCase{"DoubledCarriageReturnsToTheLimit", kCrs + kCrs + "\r\n", kCrs, false},
        LimitCase{"DoubledCarriageReturnsPastTheLimit", kCrs + kCrs + "\r\r\r\n", std::nullopt,
                  true},
        LimitCase{"EmptyFile", "", std::nullopt, false}),
    test::CaseName());

// What a planted state file is made of; each is read as Cmd.dat and as QUOVA.dat.
struct PlantedCase {
    const char* name;
    void (*make)(const std::string& path);

    friend void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }
};

class HugeStateFile : public testing::TestWithParam<PlantedCase> {};

// Run with an address-space limit far below the file's size: a reader that held the file, or
// grew a buffer towards it, would fail to allocate, and std::bad_alloc would end the child.
TEST_P(HugeStateFile, GivesNoTextAndStaysWithinASmallMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
    test::TempFolder folder;
    const std::string handOff = folder.Path("Cmd.dat");
    const std::string marker = folder.Path("QUOVA.dat");
    GetParam().make(handOff);
    GetParam().make(marker);

    const test::ChildOutcome outcome = test::RunInChild([&] {
        const rlimit limit{512 * kMiB, 512 * kMiB};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return std::string("setrlimit failed");
        }
        const Result<std::string> text = ReadHandOffText(handOff);
        const Result<std::string> mark = ReadMarkerText(marker);
        return std::string(text ? "hand-off text" : "no hand-off text") + " | " +
               (mark ? "marker text" : "no marker text");
    });
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, "no hand-off text | no marker text");
}

void Sparse(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
    ::close(fd);
}

void Spaces(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string spaces(kMiB, ' ');
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(::write(fd, spaces.data(), spaces.size()), static_cast<ssize_t>(kMiB));
    }
    ::close(fd);
}

void Pagemap(const std::string& path) {
    ASSERT_EQ(::symlink("/proc/self/pagemap", path.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, HugeStateFile,
                         testing::Values(PlantedCase{"SparseFourGiB", Sparse},
                                         PlantedCase{"SixtyFourMiBOfSpaces", Spaces},
                                         PlantedCase{"LinkToProcPagemap", Pagemap}),
                         test::CaseName());

// /proc/self/pagemap says it is 0 bytes long and gives eight bytes for every page of the
// address space: read to its end it would fill any memory. The load stops a little past the
// size the file had, reports that, and keeps what it read.
TEST(EndlessDatabase, IsCutAndReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
    const test::ChildOutcome outcome = test::RunInChild([] {
        const rlimit limit{1024 * kMiB, 1024 * kMiB};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return std::string("setrlimit failed");
        }
        EntryBuffer list{"DATABASE"};
        const Result<std::size_t> loaded = LoadDatabase("/proc/self/pagemap", list);
        return test::Describe(loaded) + " | first entry " + std::string(list.EntryAt(0));
    });
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, test::Describe("/proc/self/pagemap", std::errc::file_too_large) +
                                  " | first entry DATABASE");
}

// A database larger than the memory the program may still take fails with the failure message's
// reason, and the list keeps what it held before.
TEST(DatabaseTooLargeForMemory, FailsAndKeepsTheList) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
    test::TempFolder folder;
    const std::string path = folder.Path("huge.dtb");
    Sparse(path);
    const test::ChildOutcome outcome = test::RunInChild([&] {
        const rlimit limit{512 * kMiB, 512 * kMiB};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return std::string("setrlimit failed");
        }
        EntryBuffer list{"DATABASE", "/kept"};
        const Result<std::size_t> loaded = LoadDatabase(path, list);
        return test::Describe(loaded) + " | " + std::to_string(list.Count()) + " " +
               std::string(list.EntryAt(1));
    });
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output, test::Describe(path, std::errc::not_enough_memory) + " | 2 /kept");
}

// The same for a load beside the window: the chunks handed over before stay, the line that did
// not fit is dropped.
TEST(DatabaseTooLargeForMemory, FailsInChunksAndKeepsWhatWasHandedOver) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
    test::TempFolder folder;
    const std::string path = folder.Path("huge.dtb");
    test::WriteBytes(path, test::ScrambledLines({"/first", "/second"}));
    ASSERT_EQ(::truncate(path.c_str(), off_t{4} << 30), 0);
    const test::ChildOutcome outcome = test::RunInChild([&] {
        const rlimit limit{512 * kMiB, 512 * kMiB};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return std::string("setrlimit failed");
        }
        ChunkedEntries list{"DATABASE"};
        const std::atomic<bool> abandon{false};
        ChunkFiller filler([&](EntryChunk&& chunk) { list.AppendChunk(std::move(chunk)); },
                           abandon);
        const Result<std::size_t> loaded = LoadDatabase(path, filler);
        filler.Flush();
        std::string entries;
        for (const std::string& entry : list.ToVector()) {
            entries += " " + entry;
        }
        return test::Describe(loaded) + " |" + entries;
    });
    EXPECT_TRUE(outcome.exitedCleanly) << outcome.output;
    EXPECT_EQ(outcome.output,
              test::Describe(path, std::errc::not_enough_memory) + " | DATABASE /first /second");
}

} // namespace
} // namespace tessaryn
