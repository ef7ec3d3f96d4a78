// Entries an undo step keeps out of the list: many of them go into a file without a name, a few
// stay in memory, and either way they come back exactly, in order, byte for byte. A file that
// cannot be made or written keeps them in memory; nothing is left on the disk, also when the
// program dies.
#include "core/HeldEntries.h"

#include "core/Crypt.h"
#include "core/FileCloser.h"
#include "core/LateCloser.h"
#include "support/CaseName.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaryn {
namespace {

using test::TempFolder;

using Entries = std::vector<std::string>;
using PartEntries = std::vector<Entries>;

HeldEntries::Parts PartsOf(const PartEntries& parts) {
    HeldEntries::Parts held;
    for (const Entries& entries : parts) {
        ChunkedEntries& part = held.emplace_back();
        for (const std::string& entry : entries) {
            part.Append(entry);
        }
    }
    return held;
}

PartEntries EntriesOf(const HeldEntries::Parts& parts) {
    PartEntries entries;
    for (const ChunkedEntries& part : parts) {
        entries.push_back(part.ToVector());
    }
    return entries;
}

// The files this process holds open in the folder: an unnamed one shows here alone.
std::vector<std::string> OpenIn(const std::string& folder) {
    std::vector<std::string> open;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (!error && target.starts_with(folder + "/")) {
            open.push_back(target);
        }
    }
    return open;
}

// The same, once the files let go of so far are closed: that happens beside the caller.
std::vector<std::string> OpenOnceClosed(const std::string& folder) {
    LateCloser::Drain();
    return OpenIn(folder);
}

Entries EveryByte() {
    Entries entries;
    for (int byte = 0; byte < 256; ++byte) {
        entries.emplace_back(1, static_cast<char>(byte));
    }
    entries.emplace_back("");
    entries.emplace_back("line\r\nbreak\x8D\x8D");
    entries.emplace_back("/home/someone/M\xC3\xBCsic/song.mp3");
    return entries;
}

Entries Many(std::size_t count, std::size_t length) {
    Entries entries;
    for (std::size_t each = 0; each < count; ++each) {
        std::string entry = "/music/" + std::to_string(each) + "/";
        entry.resize(length, static_cast<char>('a' + each % 26));
        entries.push_back(std::move(entry));
    }
    return entries;
}

struct HeldCase {
    std::string name;
    std::function<PartEntries()> parts;
};

class HeldEntriesRoundTrip : public testing::TestWithParam<HeldCase> {};

// Each set of parts, kept above the size (into the file) and below it (in memory).
TEST_P(HeldEntriesRoundTrip, comesBackExactlyFromTheFileAndFromMemory) {
    const PartEntries parts = GetParam().parts();
    std::size_t count = 0;
    for (const Entries& part : parts) {
        count += part.size();
    }
    for (const bool spilled : {true, false}) {
        SCOPED_TRACE(spilled ? "in the file" : "in memory");
        TempFolder folder;
        const std::string place = folder.Path("undo");
        {
            HeldEntries held(PartsOf(parts), SpillPlace{place, spilled ? 0 : std::size_t{1} << 40});
            held.WaitForWrite();
            EXPECT_EQ(held.InFile(), spilled && count > 0);
            EXPECT_EQ(OpenIn(place).size(), held.InFile() ? 1U : 0U);
            EXPECT_EQ(EntriesOf(held.Take()), parts);
            EXPECT_FALSE(held.ReadFailed());
            EXPECT_TRUE(OpenOnceClosed(place).empty()) << "the file goes once it is read back";
        }
        if (std::filesystem::exists(place)) {
            EXPECT_TRUE(TempFolder::NamesIn(place).empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, HeldEntriesRoundTrip,
    testing::Values(HeldCase{"every_byte_value", [] { return PartEntries{EveryByte()}; }},
                    HeldCase{"several_parts_one_empty",
                             [] {
                                 return PartEntries{{"/a", "/b"}, {}, {"/c"}, {""}};
                             }},
                    HeldCase{"nothing", [] { return PartEntries{{}}; }},
                    // More than one chunk, and an entry larger than a chunk.
                    HeldCase{"many_chunks",
                             [] {
                                 Entries entries = Many(150'000, 60);
                                 entries.insert(entries.begin() + 7, std::string(5 << 20, 'x'));
                                 return PartEntries{Many(3, 10), entries};
                             }}),
    test::CaseName());

TEST(HeldEntries, theFileHasNoNameIsTheUsersAloneAndHoldsNoPathInTheClear) {
    TempFolder folder;
    const std::string place = folder.Path("state/Tessaryn/undo"); // none of it there yet
    const std::string path = "/home/someone/Music/song.mp3";
    Result<EntrySpill> spill = EntrySpill::Create(place);
    ASSERT_TRUE(spill) << spill.Error().Reason();
    ASSERT_TRUE(spill->Append(0, ChunkedEntries{path, "/b"}));

    EXPECT_TRUE(TempFolder::NamesIn(place).empty());
    struct stat info {};
    ASSERT_EQ(::stat(place.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    ASSERT_EQ(::fstat(spill->Descriptor(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(info.st_nlink, 0U);

    std::string raw(static_cast<std::size_t>(info.st_size), '\0');
    ASSERT_EQ(::pread(spill->Descriptor(), raw.data(), raw.size(), 0),
              static_cast<ssize_t>(raw.size()));
    EXPECT_EQ(raw.find(path), std::string::npos);
    EXPECT_NE(raw.find(Crypt(path)), std::string::npos);
}

// A folder that is open to others is the user's still, and is shut; another's is not used.
TEST(HeldEntries, aFolderOpenToOthersIsShutFirst) {
    TempFolder folder;
    const std::string place = folder.Path("undo");
    ASSERT_EQ(::mkdir(place.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(place.c_str(), 0777), 0);
    ASSERT_TRUE(EntrySpill::Create(place));
    struct stat info {};
    ASSERT_EQ(::stat(place.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
}

struct FailureCase {
    std::string name;
    // Makes the writing fail in the folder, for as long as what it returns is held.
    std::function<std::shared_ptr<void>(const std::string& folder)> fail;
};

// A disk of `bytes` mounted on the folder, where this may mount one (as root); else none.
std::shared_ptr<void> SmallDiskAt(const std::string& place, std::size_t bytes) {
    ::mkdir(place.c_str(), 0700);
    auto disk = std::make_shared<test::SmallDisk>(place, bytes);
    if (!disk->Mounted()) {
        return nullptr;
    }
    ::chmod(place.c_str(), 0700);
    return disk;
}

class HeldEntriesFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(HeldEntriesFailure, keepsTheEntriesInMemory) {
    TempFolder folder;
    const std::string place = folder.Path("undo");
    const Entries entries = Many(100'000, 40); // 4 MB: the write fails part-way
    std::shared_ptr<void> failing = GetParam().fail(place);
    if (!failing) {
        GTEST_SKIP() << "this failure cannot be made here";
    }
    HeldEntries held(PartsOf({entries}), SpillPlace{place, 0});
    held.WaitForWrite();
    EXPECT_FALSE(held.InFile());
    EXPECT_TRUE(OpenOnceClosed(place).empty()) << "a file that failed is let go";
    failing.reset();
    EXPECT_EQ(EntriesOf(held.Take()), PartEntries{entries});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HeldEntriesFailure,
    testing::Values(
        FailureCase{"folder_is_a_file",
                    [](const std::string& place) {
                        test::WriteBytes(place, "x");
                        return std::make_shared<int>(0);
                    }},
        FailureCase{"file_size_limit",
                    [](const std::string& place) -> std::shared_ptr<void> {
                        ::mkdir(place.c_str(), 0700);
                        ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
                        rlimit before{};
                        ::getrlimit(RLIMIT_FSIZE, &before);
                        rlimit small = before;
                        small.rlim_cur = 1 << 20;
                        ::setrlimit(RLIMIT_FSIZE, &small);
                        return std::shared_ptr<void>(new rlimit(before), [](void* limit) {
                            ::setrlimit(RLIMIT_FSIZE, static_cast<rlimit*>(limit));
                            delete static_cast<rlimit*>(limit);
                        });
                    }},
        // Room for the entries, but not for as much again after them: not used.
        FailureCase{"little_room_left",
                    [](const std::string& place) { return SmallDiskAt(place, 8 << 20); }},
        // Too small for the entries: not used either.
        FailureCase{"disk_too_small",
                    [](const std::string& place) { return SmallDiskAt(place, 512 << 10); }}),
    test::CaseName());

// A disk that fills up while the entries are written says so (the undo step then keeps them in
// memory, as with any failed write above).
TEST(HeldEntries, aDiskThatFillsUpFailsTheWrite) {
    TempFolder folder;
    const std::string place = folder.Path("undo");
    const std::shared_ptr<void> disk = SmallDiskAt(place, 1 << 20);
    if (!disk) {
        GTEST_SKIP() << "no small disk can be mounted here";
    }
    Result<EntrySpill> spill = EntrySpill::Create(place);
    ASSERT_TRUE(spill);
    HeldEntries::Parts parts = PartsOf({Many(100'000, 40)});
    const Result<void> wrote = spill->Append(0, parts.front());
    ASSERT_FALSE(wrote);
    EXPECT_EQ(wrote.Error().code, std::errc::no_space_on_device);
}

// Asked for back while it is being written, it comes back whole, from wherever it is.
TEST(HeldEntries, takenWhileBeingWrittenComesBackWhole) {
    TempFolder folder;
    const Entries entries = Many(400'000, 50);
    HeldEntries held(PartsOf({entries, {"/last"}}), SpillPlace{folder.Path("undo"), 0});
    EXPECT_EQ(EntriesOf(held.Take()), (PartEntries{entries, {"/last"}}));
    EXPECT_TRUE(OpenOnceClosed(folder.Path("undo")).empty());
}

// Read back a chunk at a time, as the window does between its events.
TEST(HeldEntries, readBackOneChunkAtATime) {
    TempFolder folder;
    const Entries entries = Many(400'000, 60); // 24 MB: three chunks at least
    HeldEntries held(PartsOf({entries}), SpillPlace{folder.Path("undo"), 0});
    held.WaitForWrite();
    ASSERT_TRUE(held.InFile());
    int pieces = 0;
    while (held.ReadBackPiece()) {
        ++pieces;
    }
    EXPECT_GE(pieces, 3);
    EXPECT_FALSE(held.InFile());
    EXPECT_EQ(EntriesOf(held.Take()), PartEntries{entries});
}

// Read back on a thread of its own, which lets go of the file before it says it is done; the
// entries come back exactly.
TEST(HeldEntries, readBackOnAThreadOfItsOwn) {
    TempFolder folder;
    const std::string place = folder.Path("undo");
    const Entries entries = Many(300'000, 60);
    HeldEntries held(PartsOf({{"/first"}, entries}), SpillPlace{place, 0});
    held.WaitForWrite();
    ASSERT_TRUE(held.InFile());
    std::atomic<bool> done{false};
    std::atomic<bool> elsewhere{false};
    std::atomic<std::size_t> openAtDone{99};
    const std::thread::id self = std::this_thread::get_id();
    held.StartReadingBack([&] {
        elsewhere = std::this_thread::get_id() != self;
        openAtDone = OpenOnceClosed(place).size();
        done = true;
    });
    for (int wait = 0; wait < 2000 && !done; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(openAtDone, 0U);
    EXPECT_FALSE(held.InFile());
    EXPECT_EQ(EntriesOf(held.Take()), (PartEntries{{"/first"}, entries}));
}

// A closer whose closes wait until the test lets them run, and that says on which thread they
// ran. It lets them run before it goes, so that its thread can end.
class HeldCloser {
public:
    HeldCloser()
        : closer_([this](UniqueFd fd) {
              while (!open_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              closedOn_ = std::this_thread::get_id();
              fd.Close();
          }) {}
    ~HeldCloser() { open_ = true; }

    FileCloser* Closer() { return &closer_; }
    // Lets every close run, and returns once they have.
    void CloseAll() {
        open_ = true;
        closer_.WaitForCloses();
    }
    [[nodiscard]] std::thread::id ClosedOn() const { return closedOn_; }

private:
    std::atomic<bool> open_{false};
    std::atomic<std::thread::id> closedOn_{};
    FileCloser closer_; // declared last: its thread ends before what it uses goes
};

struct DropCase {
    std::string name;
    // Lets go of the entries' file, one way or another.
    std::function<void(std::unique_ptr<HeldEntries>&)> drop;
};

class HeldEntriesClose : public testing::TestWithParam<DropCase> {};

// However the file is let go of, the window's thread does not close it: the last close gives
// the file's blocks back to the file system, which took over 20 ms for a file of 270 MB. Until
// the closer has run the file is open still; then it is gone.
TEST_P(HeldEntriesClose, theFileIsClosedOnTheClosersThread) {
    TempFolder folder;
    const std::string place = folder.Path("undo");
    HeldCloser closer;
    const Entries entries = Many(200'000, 60);
    auto held =
        std::make_unique<HeldEntries>(PartsOf({entries}), SpillPlace{place, 0, closer.Closer()});
    GetParam().drop(held);
    EXPECT_EQ(OpenIn(place).size(), 1U) << "closed on the thread that let go of it";
    closer.CloseAll();
    EXPECT_TRUE(OpenIn(place).empty());
    EXPECT_NE(closer.ClosedOn(), std::thread::id());
    EXPECT_NE(closer.ClosedOn(), std::this_thread::get_id());
    if (held) {
        EXPECT_EQ(EntriesOf(held->Take()), PartEntries{entries});
    }
}

INSTANTIATE_TEST_SUITE_P(Drops, HeldEntriesClose,
                         testing::Values(DropCase{"dropped_in_the_file",
                                                  [](std::unique_ptr<HeldEntries>& held) {
                                                      held->WaitForWrite();
                                                      ASSERT_TRUE(held->InFile());
                                                      held.reset();
                                                  }},
                                         DropCase{"dropped_while_being_written",
                                                  [](std::unique_ptr<HeldEntries>& held) {
                                                      held.reset();
                                                  }},
                                         DropCase{"read_back",
                                                  [](std::unique_ptr<HeldEntries>& held) {
                                                      held->WaitForWrite();
                                                      ASSERT_TRUE(held->InFile());
                                                      while (held->ReadBackPiece()) {
                                                      }
                                                  }}),
                         test::CaseName());

// What was read back no longer takes room on the disk, so that closing the file has little
// left to give back.
TEST(HeldEntries, readingBackGivesTheRoomOnTheDiskBack) {
    TempFolder folder;
    Result<EntrySpill> spill = EntrySpill::Create(folder.Path("undo"));
    ASSERT_TRUE(spill);
    HeldEntries::Parts parts = PartsOf({Many(200'000, 60)});
    ASSERT_GE(parts.front().ChunkCount(), 2U);
    ASSERT_TRUE(spill->Append(0, parts.front()));
    const auto blocks = [&spill] {
        struct stat info {};
        ::fstat(spill->Descriptor(), &info);
        return info.st_blocks;
    };
    const auto written = blocks();
    ASSERT_TRUE(spill->ReadNext());
    const auto afterOne = blocks();
    EXPECT_LT(afterOne, written);
    while (true) {
        Result<std::optional<EntrySpill::Piece>> piece = spill->ReadNext();
        ASSERT_TRUE(piece);
        if (!*piece) {
            break;
        }
    }
    EXPECT_LT(blocks(), afterOne);
    EXPECT_LT(blocks(), written / 100);
}

// Killed while the entries are in the file, the program leaves nothing in the folder.
TEST(HeldEntries, nothingIsLeftWhenTheProgramDies) {
    TempFolder folder;
    const std::string place = folder.Path("undo");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HeldEntries held(PartsOf({Many(50'000, 40)}), SpillPlace{place, 0});
        held.WaitForWrite();
        ::raise(held.InFile() ? SIGKILL : SIGABRT);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL) << "the entries never reached the file";
    EXPECT_TRUE(TempFolder::NamesIn(place).empty());
}

} // namespace
} // namespace tessaryn
