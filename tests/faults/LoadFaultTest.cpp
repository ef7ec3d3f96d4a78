// Files that change under the loader, and very large files: the load ends, keeps what it read,
// and its memory stays in proportion to the file.
#include "support/ChildProcess.h"
#include "support/ScrambledLines.h"
#include "support/TempFolder.h"

#include "core/ChunkFiller.h"
#include "core/Crypt.h"
#include "core/Database.h"
#include "core/EntryBuffer.h"
#include "core/EntryChunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// AddressSanitizer keeps freed memory in quarantine and adds its shadow, ThreadSanitizer its
// shadow and its history, so a peak measured under either says nothing about the loader's own use.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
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

// One row per shape of a large file: how it is made, and the entries it must give. A line's
// bytes go straight into the list, so the peak stays within a fifth above the entries the list
// keeps (their bytes and one offset each), plus a few read chunks.
enum class Shape { OneLine, EmptyLines, Sparse, Paths };

struct LargeFile {
    const char* name;
    std::size_t bytes;
    Shape shape;

    friend void PrintTo(const LargeFile& row, std::ostream* os) { *os << row.name; }
};

// A typical entry, 62 bytes with its line end.
const std::string kPath = "/home/ann/Music/Albums/Artist Name/Album Title/Track 01.flac";

// Where the entries go: one buffer, as a load on the window's thread fills it, or chunks filled
// one at a time and appended whole, as a load beside the window hands them over.
enum class Into { OneBuffer, Chunks };

class LargeFileLoad : public ::testing::TestWithParam<std::tuple<LargeFile, Into>> {};

TEST_P(LargeFileLoad, LoadsWholeAndMemoryStaysInProportion) {
    const LargeFile row = std::get<0>(GetParam());
    const Into into = std::get<1>(GetParam());
    TempFolder folder;
    const std::string path = folder.Path("large.dtb");
    std::size_t entries = 0; // what the load must give
    std::size_t entryBytes = 0;
    char firstByte = 0;
    {
        // Written in pieces, so the test itself holds no copy of the file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string piece;
        switch (row.shape) {
        case Shape::OneLine:
            piece = std::string(kMiB, Crypt("a")[0]);
            entries = 1;
            entryBytes = row.bytes;
            firstByte = 'a';
            break;
        case Shape::EmptyLines:
            for (std::size_t i = 0; i < kMiB / 2; ++i) {
                piece += "\r\n";
            }
            break;
        case Shape::Sparse: // all zero bytes: one line of 0x80 bytes once unscrambled
            entries = 1;
            entryBytes = row.bytes;
            firstByte = static_cast<char>(0x80);
            break;
        case Shape::Paths:
            while (piece.size() + kPath.size() + 2 <= kMiB) {
                piece += ScrambledLine(kPath);
            }
            entries = row.bytes / piece.size() * (piece.size() / (kPath.size() + 2));
            entryBytes = entries * kPath.size();
            firstByte = '/';
            break;
        }
        if (row.shape == Shape::Sparse) {
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(row.bytes)), 0);
        }
        for (std::size_t done = 0; !piece.empty() && done + piece.size() <= row.bytes;
             done += piece.size()) {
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
        EntryBuffer buffer;
        ChunkedEntries chunks;
        const EntryList& list = into == Into::OneBuffer ? static_cast<const EntryList&>(buffer)
                                                        : static_cast<const EntryList&>(chunks);
        const Result<std::size_t> loaded = [&] {
            if (into == Into::OneBuffer) {
                return LoadDatabase(path, buffer);
            }
            const std::atomic<bool> abandon{false};
            ChunkFiller filler([&](EntryChunk&& chunk) { chunks.AppendChunk(std::move(chunk)); },
                               abandon);
            Result<std::size_t> result = LoadDatabase(path, filler);
            filler.Flush();
            return result;
        }();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const long grownKiB = after.ru_maxrss - before.ru_maxrss;
        std::size_t bytes = 0;
        bool same = true;
        for (std::size_t i = 0; i < list.Count(); ++i) {
            bytes += list.EntryAt(i).size();
            same = same && list.EntryAt(i) == list.EntryAt(0);
        }
        std::string summary = std::to_string(grownKiB) + " ";
        summary += loaded ? "ok" : "failed";
        summary += " entries=" + std::to_string(list.Count()) + " bytes=" + std::to_string(bytes);
        summary += " first=" + std::to_string(list.Count() ? list.EntryAt(0)[0] : 0);
        summary += same ? " all alike" : " not alike";
        std::printf(
            "[ MEMORY   ] %s: %zu MiB file, peak RSS %ld MiB before the load, %ld MiB "
            "after; %lld ms\n",
            (std::string(row.name) + (into == Into::OneBuffer ? " into one buffer" : " in chunks"))
                .c_str(),
            row.bytes / kMiB, before.ru_maxrss / 1024, after.ru_maxrss / 1024,
            static_cast<long long>(took.count()));
        std::fflush(stdout);
        return summary;
    });

    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    const std::size_t space = outcome.output.find(' ');
    ASSERT_NE(space, std::string::npos) << outcome.output;
    const std::size_t grown = std::stoul(outcome.output.substr(0, space)) * 1024;
    EXPECT_EQ(outcome.output.substr(space + 1),
              "ok entries=" + std::to_string(entries) + " bytes=" + std::to_string(entryBytes) +
                  " first=" + std::to_string(entries ? firstByte : 0) + " all alike");
    if (!kPeakMemoryIsTheProgramsOwn) {
        GTEST_SKIP() << "peak memory is not measured under a sanitizer";
    }
    const std::size_t kept = entryBytes + entries * sizeof(std::size_t);
    EXPECT_LE(grown, kept + kept / 5 + 16 * kMiB)
        << "the load of a " << row.bytes / kMiB << " MiB file grew the peak by " << grown / kMiB
        << " MiB";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LargeFileLoad,
    ::testing::Combine(::testing::Values(LargeFile{"OneLine", 200 * kMiB, Shape::OneLine},
                                         LargeFile{"EmptyLines", 200 * kMiB, Shape::EmptyLines},
                                         LargeFile{"Sparse", 256 * kMiB, Shape::Sparse},
                                         LargeFile{"Paths", 200 * kMiB, Shape::Paths}),
                       ::testing::Values(Into::OneBuffer, Into::Chunks)),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).name) +
               (std::get<1>(row.param) == Into::OneBuffer ? "IntoOneBuffer" : "InChunks");
    });
