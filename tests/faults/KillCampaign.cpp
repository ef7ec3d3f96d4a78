// Kills saves of a database at moments spread evenly over every phase of the save, then opens the
// database as the program does and checks that it holds exactly the old or exactly the new list,
// and that nothing of the save is left beside it.
//
// A child saves while it is traced at every system call of every thread; the calls mark where
// one phase ends and the next begins. Each kill aims at the phase with the fewest kills so far,
// at a moment drawn evenly over that phase's length, measured beforehand in the same traced runs;
// the child is killed at that moment, inside a system call or between two. The phase it was
// killed in is the one the calls show, whatever was aimed at; kills go on until every phase has
// its share of the kills asked for.
//
//   KillCampaign [--mode in-place|rename|both] [--entries N] [--kills K] [--seed S]
//
// Prints the figures per phase; ends with 1 when any file was damaged, anything was left beside
// it, or a phase did not get its share.
#include "core/ContentHash.h"
#include "core/Database.h"
#include "core/EntryBuffer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tessaryn;

namespace {

using Clock = std::chrono::steady_clock;

enum class Mode { InPlace, Rename };

constexpr int kPhases = 4;
constexpr int kFinished = kPhases; // the save had returned

const char* PhaseName(Mode mode, int phase) {
    static constexpr std::array<const char*, kPhases + 1> kInPlace{
        "temporary write", "journal write", "in-place write", "clean-up", "after the save"};
    static constexpr std::array<const char*, kPhases + 1> kRename{
        "temporary write", "fsync", "rename", "clean-up", "after the save"};
    return (mode == Mode::InPlace ? kInPlace : kRename)[static_cast<std::size_t>(phase)];
}

// Follows a save's system calls to tell which phase it is in.
//   in place: temporary write (from the start to the lock of the second new file, the journal),
//             journal write (to its rename into place and the folder's flush), in-place write
//             (to the flush after the file is cut to length), clean-up (to the return);
//   rename:   temporary write (to the fsync of the temporary), fsync, rename (to the return of
//             the rename), clean-up (to the return).
class PhaseTracker {
public:
    explicit PhaseTracker(Mode mode) : mode_(mode) {}

    // Gives the phase once this call is seen; -1 before the save has begun.
    int See(bool entry, long call, const std::uint64_t* args) {
        if (call == SYS_getppid && entry) { // the markers around the save
            phase_ = phase_ < 0 ? 0 : kFinished;
            return phase_;
        }
        if (phase_ < 0 || phase_ == kFinished) {
            return phase_;
        }
        const bool isRename = call == SYS_rename || call == SYS_renameat || call == SYS_renameat2;
        if (mode_ == Mode::Rename) {
            if (phase_ == 0 && entry && call == SYS_fsync) {
                phase_ = 1;
            } else if (phase_ == 1 && !entry && call == SYS_fsync) {
                phase_ = 2;
            } else if (phase_ == 2 && !entry && isRename) {
                phase_ = 3;
            }
            return phase_;
        }
        if (phase_ == 0 && entry && call == SYS_flock && args[1] == LOCK_EX && ++locks_ == 2) {
            phase_ = 1;
        } else if (phase_ == 1 && !entry && isRename) {
            journalNamed_ = true;
        } else if (phase_ == 1 && journalNamed_ && entry &&
                   (call == SYS_pread64 || call == SYS_pwrite64)) {
            phase_ = 2;
        } else if (phase_ == 2 && entry && call == SYS_ftruncate) {
            truncated_ = true;
        } else if (phase_ == 2 && truncated_ && !entry && call == SYS_fsync) {
            phase_ = 3;
        }
        return phase_;
    }

private:
    Mode mode_;
    int phase_ = -1;
    int locks_ = 0;
    bool journalNamed_ = false;
    bool truncated_ = false;
};

// Sends SIGKILL at a deadline unless called off first, and keeps the phase the save was in at
// that moment: stops the tracer handles after it (the end of a call the kill came in) must not
// move the kill into the next phase.
class KillTimer {
public:
    KillTimer(pid_t pid, Clock::time_point deadline, const std::atomic<int>& phase)
        : thread_([this, pid, deadline, &phase] {
              std::unique_lock lock(mutex_);
              if (!changed_.wait_until(lock, deadline, [this] { return off_; })) {
                  phaseAtKill_ = phase.load();
                  fired_ = true;
                  ::kill(pid, SIGKILL);
              }
          }) {}
    ~KillTimer() {
        {
            const std::lock_guard lock(mutex_);
            off_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    KillTimer(const KillTimer&) = delete;
    KillTimer& operator=(const KillTimer&) = delete;

    // The phase at the kill, or -2 while it has not fired.
    int PhaseAtKill() {
        const std::lock_guard lock(mutex_);
        return fired_ ? phaseAtKill_ : -2;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool off_ = false;
    bool fired_ = false;
    int phaseAtKill_ = -1;
    std::thread thread_;
};

struct Plan {
    int phase = -1;          // -1: no kill, the run measures the phases
    Clock::duration delay{}; // after the phase began
};

struct RunResult {
    bool killed = false;
    int phase = -1; // where it was killed, by the calls seen
    std::array<Clock::duration, kPhases> lengths{};
};

// Saves `list` over `path` in a traced child, killed as the plan says.
RunResult TracedSave(Mode mode, const std::string& path, const EntryList& list, const Plan& plan) {
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        ::syscall(SYS_getppid);
        (void)SaveDatabase(path, list);
        ::syscall(SYS_getppid);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::ptrace(
        PTRACE_SETOPTIONS, child, nullptr,
        reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL));
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);

    PhaseTracker tracker(mode);
    RunResult result;
    std::array<Clock::time_point, kPhases + 1> began{};
    std::set<pid_t> known{child};
    std::map<pid_t, long> lastCall;
    std::optional<KillTimer> timer;
    Clock::time_point deadline = Clock::time_point::max();
    int phase = -1;
    std::atomic<int> shared{-1}; // the phase, for the timer
    bool killing = false;
    for (;;) {
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) {
                continue;
            }
            break; // every thread is gone
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            continue;
        }
        if (!WIFSTOPPED(status)) {
            continue;
        }
        if (!killing && timer && timer->PhaseAtKill() != -2) {
            killing = true;
            result.killed = true;
            result.phase = timer->PhaseAtKill();
        }
        if (killing) {
            continue; // stops on the way out of a killed process
        }
        const int signal = WSTOPSIG(status);
        int deliver = 0;
        if (signal == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            ::ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info);
            const bool entry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
            if (entry || info.op == PTRACE_SYSCALL_INFO_EXIT) {
                // Exit stops carry no call number: each thread's last entry gives it.
                long& call = lastCall[tid];
                if (entry) {
                    call = static_cast<long>(info.entry.nr);
                }
                const int now = tracker.See(entry, call, info.entry.args);
                const auto at = Clock::now();
                if (now != phase) {
                    for (int p = std::max(phase, 0); p <= now && now >= 0; ++p) {
                        if (began[static_cast<std::size_t>(p)] == Clock::time_point{}) {
                            began[static_cast<std::size_t>(p)] = at;
                        }
                    }
                    phase = now;
                    shared.store(phase);
                    if (plan.phase >= 0 && phase == plan.phase) {
                        deadline = at + plan.delay;
                        timer.emplace(child, deadline, shared);
                    }
                }
                const bool pastPlan = plan.phase >= 0 && phase > plan.phase;
                if (plan.phase >= 0 && phase >= 0 && (at >= deadline || pastPlan)) {
                    killing = true;
                    result.killed = true;
                    result.phase = phase;
                    ::kill(child, SIGKILL);
                    continue;
                }
            }
        } else if (status >> 16 == PTRACE_EVENT_CLONE) {
            unsigned long created = 0;
            ::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &created);
            known.insert(static_cast<pid_t>(created));
        } else if (signal == SIGSTOP && known.insert(tid).second) {
            // A new thread's first stop.
        } else if (signal == SIGSTOP && tid != child) {
            // A new thread that the clone event already announced.
        } else {
            deliver = signal;
        }
        ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    if (timer && timer->PhaseAtKill() != -2 && !result.killed) {
        result.killed = true;
        result.phase = timer->PhaseAtKill();
    }
    for (int p = 0; p < kPhases; ++p) {
        const auto from = began[static_cast<std::size_t>(p)];
        const auto to = began[static_cast<std::size_t>(p + 1)];
        if (from != Clock::time_point{} && to != Clock::time_point{}) {
            result.lengths[static_cast<std::size_t>(p)] = to - from;
        }
    }
    return result;
}

struct Content {
    std::uint64_t length = 0;
    std::uint64_t hash = 0;
    bool operator==(const Content&) const = default;
};

Content ContentOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {~0ULL, 0};
    }
    std::vector<char> buffer(1 << 20);
    ContentHash hash;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        hash.Add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    return {hash.Length(), hash.Value()};
}

Content ContentOf(const EntryList& list) {
    ContentHash hash;
    const ByteSink sink = [&](std::string_view bytes) -> Result<void> {
        hash.Add(bytes);
        return {};
    };
    if (!SaveDatabase(sink, "memory", list)) {
        throw std::runtime_error("cannot make the expected bytes");
    }
    return {hash.Length(), hash.Value()};
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    while (const dirent* entry = listing != nullptr ? ::readdir(listing) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    if (listing != nullptr) {
        ::closedir(listing);
    }
    return names;
}

struct Tally {
    int kills = 0;
    int tornBeforeOpen = 0; // the file held neither version until the open
    int leftBeforeOpen = 0; // kills that left a journal or temporary beside it
    int old = 0;
    int fresh = 0;
    int damaged = 0;
    int leftovers = 0;
    int failedOpens = 0;
};

int Campaign(Mode mode, std::size_t entries, int kills, std::uint32_t seed) {
    char pattern[] = "/tmp/tessaryn-kills-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    const std::string folder = pattern;
    const std::string path = folder + "/list.dtb";
    const std::string link = folder + "/second name.dtb";

    std::array<EntryBuffer, 2> lists;
    for (std::size_t i = 0; i < entries; ++i) {
        lists[0].Append("/home/ann/Music/first/track " + std::to_string(i) + ".ogg");
        lists[1].Append("/home/ann/Music/the second list/track " + std::to_string(i) + ".flac");
    }
    const std::array<Content, 2> expected{ContentOf(lists[0]), ContentOf(lists[1])};
    if (!SaveDatabase(path, lists[0])) {
        throw std::runtime_error("cannot write " + path);
    }
    if (mode == Mode::InPlace && ::link(path.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("cannot link " + link);
    }
    std::size_t current = 0; // which list the file holds

    // The phases' lengths, as the median of three traced saves.
    std::array<std::vector<Clock::duration>, kPhases> measured;
    for (int run = 0; run < 3; ++run) {
        const RunResult profile = TracedSave(mode, path, lists[1 - current], Plan{});
        current = 1 - current;
        if (!(ContentOf(path) == expected[current])) {
            throw std::runtime_error("a save that was not killed did not save");
        }
        for (int p = 0; p < kPhases; ++p) {
            measured[static_cast<std::size_t>(p)].push_back(
                profile.lengths[static_cast<std::size_t>(p)]);
        }
    }
    std::array<Clock::duration, kPhases> length{};
    for (int p = 0; p < kPhases; ++p) {
        auto& runs = measured[static_cast<std::size_t>(p)];
        std::sort(runs.begin(), runs.end());
        length[static_cast<std::size_t>(p)] = runs[1];
    }

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    std::array<Tally, kPhases + 1> tally{};
    EntryBuffer loaded;
    const auto started = Clock::now();
    // Each kill aims at the phase with the fewest kills so far, until every phase has its
    // share: a kill aimed late in a short phase can land in the next one.
    const int share = (kills + kPhases - 1) / kPhases;
    int made = 0;
    for (; made < 3 * kills; ++made) {
        Plan plan;
        plan.phase = 0;
        for (int p = 1; p < kPhases; ++p) {
            if (tally[static_cast<std::size_t>(p)].kills <
                tally[static_cast<std::size_t>(plan.phase)].kills) {
                plan.phase = p;
            }
        }
        if (tally[static_cast<std::size_t>(plan.phase)].kills >= share) {
            break;
        }
        plan.delay = std::chrono::duration_cast<Clock::duration>(
            length[static_cast<std::size_t>(plan.phase)] * within(random));
        const std::size_t next = 1 - current;
        const RunResult run = TracedSave(mode, path, lists[next], plan);
        Tally& t = tally[static_cast<std::size_t>(std::max(run.phase, 0))];
        ++t.kills;
        const Content before = ContentOf(path);
        t.tornBeforeOpen += before == expected[0] || before == expected[1] ? 0 : 1;
        const std::size_t besideBefore = NamesIn(folder).size() - (mode == Mode::InPlace ? 2 : 1);
        t.leftBeforeOpen += besideBefore > 0 ? 1 : 0;

        loaded.Clear();
        if (!LoadDatabase(path, loaded)) {
            ++t.failedOpens;
        }
        const Content after = ContentOf(path);
        // The second name must still name the same file, with the same content.
        const bool linked = mode == Mode::Rename || ContentOf(link) == after;
        if (after == expected[current] && linked) {
            ++t.old;
        } else if (after == expected[next] && linked) {
            ++t.fresh;
            current = next;
        } else {
            ++t.damaged;
            // Start the next kill from a known version again.
            if (!SaveDatabase(path, lists[current])) {
                throw std::runtime_error("cannot restore " + path);
            }
        }
        const std::size_t besideAfter = NamesIn(folder).size() - (mode == Mode::InPlace ? 2 : 1);
        if (besideAfter > 0) {
            ++t.leftovers;
            for (const std::string& name : NamesIn(folder)) {
                if (folder + "/" + name != path && folder + "/" + name != link) {
                    ::unlink((folder + "/" + name).c_str());
                }
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    std::printf("%s saves of %zu entries (%.1f MB), %d kills in %.0f s (at least %d in each "
                "phase), seed %u\n",
                mode == Mode::InPlace ? "In-place" : "Rename", entries,
                static_cast<double>(expected[0].length) / 1e6, made, seconds, share, seed);
    std::printf("  %-16s %10s %6s %11s %11s %5s %5s %8s %10s\n", "phase", "length ms", "kills",
                "torn before", "left before", "old", "new", "damaged", "leftovers");
    Tally total;
    bool everyPhase = true;
    for (int p = 0; p <= kPhases; ++p) {
        const Tally& t = tally[static_cast<std::size_t>(p)];
        if (p < kPhases && t.kills < share) {
            everyPhase = false;
        }
        if (p == kPhases && t.kills == 0) {
            continue;
        }
        const double ms =
            p < kPhases
                ? std::chrono::duration<double, std::milli>(length[static_cast<std::size_t>(p)])
                      .count()
                : 0.0;
        std::printf("  %-16s %10.2f %6d %11d %11d %5d %5d %8d %10d\n", PhaseName(mode, p), ms,
                    t.kills, t.tornBeforeOpen, t.leftBeforeOpen, t.old, t.fresh, t.damaged,
                    t.leftovers);
        total.kills += t.kills;
        total.tornBeforeOpen += t.tornBeforeOpen;
        total.leftBeforeOpen += t.leftBeforeOpen;
        total.old += t.old;
        total.fresh += t.fresh;
        total.damaged += t.damaged;
        total.leftovers += t.leftovers;
        total.failedOpens += t.failedOpens;
    }
    std::printf("  %-16s %10s %6d %11d %11d %5d %5d %8d %10d\n", "all", "", total.kills,
                total.tornBeforeOpen, total.leftBeforeOpen, total.old, total.fresh, total.damaged,
                total.leftovers);
    if (total.failedOpens > 0) {
        std::printf("  %d opens failed\n", total.failedOpens);
    }
    std::fflush(stdout);
    for (const std::string& name : NamesIn(folder)) {
        ::unlink((folder + "/" + name).c_str());
    }
    ::rmdir(folder.c_str());
    return total.damaged == 0 && total.leftovers == 0 && total.failedOpens == 0 && everyPhase ? 0
                                                                                              : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = "both";
    std::size_t entries = 60000;
    int kills = 80;
    std::uint32_t seed = 20261225;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--mode") {
            mode = value;
        } else if (option == "--entries") {
            entries = std::stoul(value);
        } else if (option == "--kills") {
            kills = std::stoi(value);
        } else if (option == "--seed") {
            seed = static_cast<std::uint32_t>(std::stoul(value));
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    try {
        int failed = 0;
        if (mode == "in-place" || mode == "both") {
            failed |= Campaign(Mode::InPlace, entries, kills, seed);
        }
        if (mode == "rename" || mode == "both") {
            failed |= Campaign(Mode::Rename, entries, kills, seed);
        }
        return failed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
