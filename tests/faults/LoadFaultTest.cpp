// Files that change under the loader, and very large files: the load ends, keeps what it read,
// and its memory stays in proportion to the file.
#include "support/ChildProcess.h"
#include "support/ScrambledLines.h"
#include "support/TempFolder.h"

#include "core/Crypt.h"
#include "core/Database.h"
#include "core/EntryBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <sys/resource.h>
#include <unistd.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// AddressSanitizer keeps freed memory in quarantine and adds its shadow, so a peak measured
// under it says nothing about the loader's own use.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakMemoryIsTheProgramsOwn = false;
#else
constexpr bool kPeakMemoryIsTheProgramsOwn = true;
#endif

std::vector<std::string> Tracks(std::size_t count) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back("/srv/music/album " + std::to_string(i / 12) + "/track " +
                          std::to_string(i) + ".flac");
    }
    return entries;
}

void AppendOrWrite(const std::string& path, const std::string& bytes, int flags = O_TRUNC) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A list that runs a step once, when the first entry arrives: the file is then open and its
// first chunk read, but most of it is still ahead of the reader.
class ListThatActs final : public EntryList {
public:
    explicit ListThatActs(std::function<void()> act) : act_(std::move(act)) {}
    void Append(std::string_view entry) override {
        if (entries_.Count() == 0) {
            act_();
        }
        entries_.Append(entry);
    }
    [[nodiscard]] std::size_t Count() const override { return entries_.Count(); }
    [[nodiscard]] std::string_view EntryAt(std::size_t index) const override {
        return entries_.EntryAt(index);
    }
    [[nodiscard]] std::vector<std::string> ToVector() const { return entries_.ToVector(); }

private:
    std::function<void()> act_;
    EntryBuffer entries_;
};

} // namespace

TEST(ChangingFile, GrowingWhileReadGivesEverythingUpToTheEnd) {
    TempFolder folder;
    const std::string path = folder.Path("grows.dtb");
    const std::vector<std::string> before = Tracks(100000); // several read chunks
    const std::vector<std::string> added = Tracks(30000);
    AppendOrWrite(path, ScrambledLines(before));

    ListThatActs list([&] { AppendOrWrite(path, ScrambledLines(added), O_APPEND); });
    const Result<std::size_t> loaded = LoadDatabase(path, list);

    ASSERT_TRUE(loaded);
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(list.ToVector(), expected);
}

TEST(ChangingFile, ShrinkingWhileReadEndsTheLoadWithWhatWasRead) {
    TempFolder folder;
    const std::string path = folder.Path("shrinks.dtb");
    const std::vector<std::string> before = Tracks(100000);
    AppendOrWrite(path, ScrambledLines(before));

    ListThatActs list([&] { ASSERT_EQ(::truncate(path.c_str(), 1000), 0); });
    const Result<std::size_t> loaded = LoadDatabase(path, list);

    // What the first chunk held comes in whole; the line the chunk cut is its last entry,
    // as a last line without a line end would be.
    ASSERT_TRUE(loaded);
    const std::vector<std::string> got = list.ToVector();
    ASSERT_GT(got.size(), 1u);
    ASSERT_LT(got.size(), before.size());
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        ASSERT_EQ(got[i], before[i]) << "entry " << i;
    }
    EXPECT_TRUE(before[got.size() - 1].starts_with(got.back()));
}

TEST(ChangingFile, ReplacedWhileReadKeepsReadingTheOpenedFile) {
    TempFolder folder;
    const std::string path = folder.Path("replaced.dtb");
    const std::vector<std::string> before = Tracks(100000);
    AppendOrWrite(path, ScrambledLines(before));

    // A save by another copy of the program renames a new file over the one being read.
    ListThatActs list([&] {
        AppendOrWrite(folder.Path("new"), ScrambledLines({"/other"}));
        ASSERT_EQ(std::rename(folder.Path("new").c_str(), path.c_str()), 0);
    });
    ASSERT_TRUE(LoadDatabase(path, list));
    EXPECT_EQ(list.ToVector(), before);
}

// One row per shape of a large file: how it is made, and the entries it must give.
// The load may hold an entry twice at its peak (the line being put together and its copy in
// the list) and a few chunks besides; a load that wasted a copy of the file more would not
// stay under that.
struct LargeFile {
    const char* name;
    std::size_t bytes;
    bool oneLine; // one line of this many bytes, or nothing but line ends

    friend void PrintTo(const LargeFile& row, std::ostream* os) { *os << row.name; }
};

class LargeFileLoad : public ::testing::TestWithParam<LargeFile> {};

TEST_P(LargeFileLoad, LoadsWholeAndMemoryStaysInProportion) {
    const LargeFile shape = GetParam();
    TempFolder folder;
    const std::string path = folder.Path("large.dtb");
    {
        // Written in pieces, so the test itself holds no copy of the file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string piece = shape.oneLine ? std::string(kMiB, Crypt("a")[0]) : [] {
            std::string ends;
            for (std::size_t i = 0; i < kMiB / 2; ++i) {
                ends += "\r\n";
            }
            return ends;
        }();
        for (std::size_t done = 0; done < shape.bytes; done += piece.size()) {
            ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        }
        ::close(fd);
    }

    // In a child of its own, so the peak memory measured is this load's alone: a forked child's
    // peak starts from what it holds at the fork, and the test holds no copy of the file.
    const ChildOutcome outcome = RunInChild([&] {
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const auto started = std::chrono::steady_clock::now();
        EntryBuffer list;
        const Result<std::size_t> loaded = LoadDatabase(path, list);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const long grownKiB = after.ru_maxrss - before.ru_maxrss;
        std::string summary = std::to_string(grownKiB) + " ";
        summary += loaded ? "ok" : "failed";
        summary += " entries=" + std::to_string(list.Count());
        summary += " length=" + std::to_string(list.Count() ? list.EntryAt(0).size() : 0);
        summary += " all-a=" +
                   std::to_string(list.Count() == 1 &&
                                  list.EntryAt(0).find_first_not_of('a') == std::string_view::npos);
        std::printf("[ MEMORY   ] %s: %zu MiB file, peak RSS %ld MiB before the load, %ld MiB "
                    "after; %lld ms\n",
                    shape.name, shape.bytes / kMiB, before.ru_maxrss / 1024, after.ru_maxrss / 1024,
                    static_cast<long long>(took.count()));
        std::fflush(stdout);
        return summary;
    });

    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    const std::size_t space = outcome.output.find(' ');
    ASSERT_NE(space, std::string::npos) << outcome.output;
    const std::size_t grown = std::stoul(outcome.output.substr(0, space)) * 1024;
    const std::string loaded = outcome.output.substr(space + 1);
    if (shape.oneLine) {
        EXPECT_EQ(loaded, "ok entries=1 length=" + std::to_string(shape.bytes) + " all-a=1");
    } else {
        EXPECT_EQ(loaded, "ok entries=0 length=0 all-a=0");
    }
    const std::size_t entryBytes = shape.oneLine ? shape.bytes : 0;
    if (!kPeakMemoryIsTheProgramsOwn) {
        GTEST_SKIP() << "peak memory is not measured under AddressSanitizer";
    }
    EXPECT_LE(grown, 2 * entryBytes + 16 * kMiB)
        << "the load of a " << shape.bytes / kMiB << " MiB file grew the peak by " << grown / kMiB
        << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Shapes, LargeFileLoad,
                         ::testing::Values(LargeFile{"OneLine", 200 * kMiB, true},
                                           LargeFile{"EmptyLines", 200 * kMiB, false}),
                         [](const auto& row) { return std::string(row.param.name); });
