// Faults while a database with a second hard link is saved. Such a file is written in place, so
// for a while it holds neither version whole; the journal of its old content beside it must then
// give it back at the next open, and a save that fails must put the old content back.
#include "support/SmallDisk.h"

#include "support/ChildProcess.h"
#include "support/ScrambledLines.h"
#include "support/TempFolder.h"

#include "core/Database.h"
#include "core/EntryBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

std::string BytesOf(const EntryBuffer& list) {
    std::string bytes;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        bytes += ScrambledLine(list.EntryAt(i));
    }
    return bytes;
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// A file's bytes in large reads: megabytes a byte at a time are slow under the sanitizers.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    std::vector<char> chunk(1 << 20);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

// Puts bytes into the file itself, keeping it and its links.
void Overwrite(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class InPlaceSave : public ::testing::Test {
protected:
    void Link() { ASSERT_EQ(::link(path_.c_str(), other_.c_str()), 0); }

    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const std::string& name : folder_.Names()) {
            if (name != "music.dtb" && name != "other.dtb" && name != "filler") {
                names.push_back(name);
            }
        }
        return names;
    }

    TempFolder folder_;
    const std::string path_ = folder_.Path("music.dtb");
    const std::string other_ = folder_.Path("other.dtb");
};

} // namespace

// The system calls that can change a file or a folder. Killing before any other call leaves the
// same files as killing before the next of these, so only these are kill points: their order is
// that of the save's own steps, where the count of all calls shifts with the threads' timing
// (a wait on a lock is a call or none).
bool ChangesFiles(std::uint64_t call) {
    static const std::set<std::uint64_t> calls = {
        SYS_openat,    SYS_write,     SYS_writev,    SYS_pwrite64,        SYS_pwritev,
        SYS_pwritev2,  SYS_ftruncate, SYS_truncate,  SYS_fsync,           SYS_fdatasync,
        SYS_fallocate, SYS_unlinkat,  SYS_renameat,  SYS_renameat2,       SYS_linkat,
        SYS_fchmod,    SYS_fchown,    SYS_fsetxattr, SYS_copy_file_range, SYS_sync_file_range,
#ifdef SYS_open
        SYS_open,      SYS_creat,     SYS_unlink,    SYS_rename,          SYS_link,
#endif
    };
    return calls.count(call) != 0;
}

struct Kill {
    bool killed = false; // false: the body finished before making n such calls
    int threads = 0;     // the threads of the child that were traced
};

// Runs body in a child that is killed as one of its threads enters the n-th call (counting from
// 1) that can change a file, so every change before it has happened and none after. Every
// thread is traced, each stopping at each call until it is let on, so a thread the body starts
// (a large save writes on one) can make no change the count does not see.
Kill KilledAtFileChange(const std::function<void()>& body, int n) {
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0); // stopped by its own SIGSTOP
    ::ptrace(
        PTRACE_SETOPTIONS, child, nullptr,
        reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE));
    Kill outcome{false, 1};
    int changes = 0;
    pid_t thread = child;
    int signal = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, thread, nullptr, reinterpret_cast<void*>(std::intptr_t{signal}));
        signal = 0;
        thread = ::waitpid(-1, &status, __WALL);
        if (thread < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("lost the traced child");
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (thread == child) {
                return outcome; // the last thread has ended
            }
            continue; // one thread ended; nothing to let on
        }
        const int stop = WSTOPSIG(status);
        if (stop == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info call{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, thread, sizeof call, &call) > 0 &&
                call.op == PTRACE_SYSCALL_INFO_ENTRY && ChangesFiles(call.entry.nr) &&
                ++changes == n) {
                ::kill(child, SIGKILL);
                for (pid_t ended = 0; ended != child;) { // its threads, then itself
                    ended = ::waitpid(-1, &status, __WALL);
                    if (ended < 0 && errno != EINTR) {
                        throw std::runtime_error("lost the killed child");
                    }
                }
                outcome.killed = true;
                return outcome;
            }
        } else if (status >> 16 == PTRACE_EVENT_CLONE) {
            ++outcome.threads; // the new thread comes traced, with its own first stop
        } else if (stop != SIGSTOP) {
            signal = stop; // a signal the body is meant to receive
        }
    }
}

// Killed before each of its changes to the files in turn, an in-place save must always leave one
// whole version once the file is opened again, and nothing beside it.
TEST_F(InPlaceSave, KilledAtAnyPointLeavesOneWholeVersionAndTheLink) {
    // Several times the copying chunk, so the copies take several writes each: the kills count
    // every thread's changes, whose order moves from run to run, and a copy of two writes had
    // one point in the middle, which a run could step over.
    const EntryBuffer first = Entries("first", 40000);
    const EntryBuffer second = Entries("second", 150000);
    const std::string firstBytes = BytesOf(first);
    const std::string secondBytes = BytesOf(second);

    int midWrite = 0; // the file itself partly written, its old content whole beside it
    int points = 0;
    int threads = 0;
    for (int n = 1;; ++n) {
        Overwrite(path_, firstBytes);
        if (n == 1) {
            Link();
        }
        const Kill run = KilledAtFileChange([&] { (void)SaveDatabase(path_, second); }, n);
        threads = std::max(threads, run.threads);
        if (!run.killed) {
            break;
        }
        ++points;
        ASSERT_EQ(InodeOf(path_), InodeOf(other_)) << "the hard link was detached, change " << n;
        const std::string now = Bytes(path_);
        midWrite += now != firstBytes && now != secondBytes ? 1 : 0;
        EntryBuffer loaded;
        ASSERT_TRUE(LoadDatabase(path_, loaded)) << "change " << n;
        const std::string opened = Bytes(path_);
        EXPECT_TRUE(opened == firstBytes || opened == secondBytes)
            << "killed at change " << n << ": neither version is whole after the next open";
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << "killed at change " << n;
        ASSERT_EQ(InodeOf(path_), InodeOf(other_))
            << "the next open detached the link, change " << n;
        for (const std::string& name : Leftovers()) {
            std::remove(folder_.Path(name).c_str());
        }
    }
    EXPECT_EQ(Bytes(path_), secondBytes); // the save runs through when nothing kills it
    std::printf("[ KILLS    ] killed before each of %d changes to the files an in-place save "
                "makes on %d threads; %d times the file was partly written and the next open "
                "gave it back whole\n",
                points, threads, midWrite);
    EXPECT_GT(midWrite, 0); // the kills reached the overwrite itself
    EXPECT_GT(threads, 1);  // and the writes of the thread a list this large is written on
}

class InPlaceFullDisk : public InPlaceSave {
protected:
    void SetUp() override {
        if (!disk_.Mounted()) {
            GTEST_SKIP() << "no filesystem can be mounted here (not root)";
        }
    }
    SmallDisk disk_{folder_.Path(), 256 * 1024};
};

// An in-place save needs room for the new content and a copy of the old one beside the file;
// each fill level makes it fail at another step, and a failure must leave the old content.
TEST_F(InPlaceFullDisk, EveryFillLevelGivesTheOldOrTheNewContent) {
    const EntryBuffer old = Entries("old", 1500);
    const EntryBuffer next = Entries("next", 2500);
    int failed = 0;
    int succeeded = 0;
    for (std::size_t filler = 0; filler <= 200 * 1024; filler += 4 * 1024) {
        std::remove(path_.c_str());
        std::remove(other_.c_str());
        std::remove(folder_.Path("filler").c_str());
        ASSERT_TRUE(SaveDatabase(path_, old));
        Link();
        WriteBytes(folder_.Path("filler"), std::string(filler, 'x'));

        const Result<void> saved = SaveDatabase(path_, next);

        const std::string now = Bytes(path_);
        if (!saved) {
            ++failed;
            EXPECT_EQ(saved.Error().code, std::errc::no_space_on_device) << "filler " << filler;
            EXPECT_TRUE(now == BytesOf(old)) << "filler " << filler;
        } else {
            ++succeeded;
            EXPECT_TRUE(now == BytesOf(next)) << "filler " << filler;
        }
        EXPECT_EQ(InodeOf(path_), InodeOf(other_)) << "filler " << filler;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << "filler " << filler;
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(succeeded, 0);
}
