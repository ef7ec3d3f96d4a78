#include "databasewindow/FilePresence.h"

#include "core/WorkerPriority.h"

#include <QPointer>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace tessaryn {

namespace {

// A state older than this is checked again the next time its row is shown.
constexpr std::chrono::seconds kFreshFor{5};
// Enough threads that a hung mount leaves others to answer; few enough to cost nothing.
constexpr int kMostWorkers = 4;
// Only rows in view are looked up, so these are only reached by scrolling through a huge list:
// of short paths by their number, of long ones by their bytes.
constexpr std::size_t kMostKnown = 100'000;
constexpr std::size_t kMostKnownBytes = 32u << 20;

} // namespace

// What the window and the worker threads share. The workers hold it too, so a worker that
// comes back from a hung check after the window is gone finds it still there, and leaves.
struct FilePresence::Shared {
    explicit Shared(Probe p) : probe(std::move(p)) {}

    const Probe probe;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Path> queue;
    std::vector<std::pair<Path, State>> results;
    FilePresence* owner = nullptr; // null once the owner is gone
    bool resultsAnnounced = false;
    int workers = 0;
    int idle = 0;

    void Work() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            wake.wait(lock, [this] { return owner == nullptr || !queue.empty(); });
            --idle;
            if (owner == nullptr) {
                --workers;
                return;
            }
            Path path = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            const State state = probe(*path);
            lock.lock();
            if (owner == nullptr) {
                --workers;
                return;
            }
            results.emplace_back(std::move(path), state);
            if (!resultsAnnounced) {
                resultsAnnounced = true;
                // Posting is safe while the mutex keeps the owner from going away.
                QMetaObject::invokeMethod(owner, &FilePresence::TakeResults, Qt::QueuedConnection);
            }
        }
    }
};

FilePresence::FilePresence(Probe probe, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>(std::move(probe))) {
    shared_->owner = this;
}

FilePresence::~FilePresence() {
    // The workers are told to leave, not waited for: one may be stuck in a check for good.
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->queue.clear();
    shared_->wake.notify_all();
}

FilePresence::State FilePresence::StatProbe(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return State::Present;
    }
    return (errno == ENOENT || errno == ENOTDIR) ? State::Missing : State::Unknown;
}

FilePresence::KnownPaths::iterator FilePresence::Find(std::string_view path, bool& added) {
    added = false;
    if (path.size() > kLongestPath) {
        return known_.end();
    }
    auto found = known_.find(path);
    if (found == known_.end()) {
        if (known_.size() >= kMostKnown || knownBytes_ + path.size() > kMostKnownBytes) {
            Forget();
        }
        found = known_.emplace(std::make_shared<const std::string>(path), Known{}).first;
        knownBytes_ += path.size();
        added = true;
    }
    return found;
}

FilePresence::State FilePresence::Lookup(std::string_view path) {
    bool added = false;
    const auto found = Find(path, added);
    if (found == known_.end()) {
        return State::Unknown;
    }
    Known& known = found->second;
    if (added ||
        (!known.checking && std::chrono::steady_clock::now() - known.checked >= kFreshFor)) {
        known.checking = true;
        Check(found->first);
    }
    return known.state;
}

void FilePresence::Recheck(std::string_view path) {
    bool added = false;
    const auto found = Find(path, added);
    // A check on its way answers this too.
    if (found == known_.end() || found->second.checking) {
        return;
    }
    found->second.checking = true;
    Check(found->first);
}

void FilePresence::Check(const Path& path) {
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(path);
    if (shared_->idle > 0) {
        shared_->wake.notify_one();
    } else if (shared_->workers < kMostWorkers) {
        ++shared_->workers;
        std::thread([shared = shared_] {
            YieldToWindowThread();
            shared->Work();
        }).detach();
    }
}

// A path whose check is on its way stays, so that its result finds it and it is never asked for
// twice at once.
void FilePresence::Forget() {
    std::erase_if(known_, [](const auto& item) { return !item.second.checking; });
    knownBytes_ = 0;
    for (const auto& item : known_) {
        knownBytes_ += item.first->size();
    }
}

void FilePresence::TakeResults() {
    std::vector<std::pair<Path, State>> results;
    {
        const std::lock_guard lock(shared_->mutex);
        results.swap(shared_->results);
        shared_->resultsAnnounced = false;
    }
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [path, state] : results) {
        if (const auto found = known_.find(path); found != known_.end()) {
            found->second = Known{state, now, false};
        }
    }
    emit Changed();
}

} // namespace tessaryn
