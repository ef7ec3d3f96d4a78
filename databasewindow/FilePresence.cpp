#include "databasewindow/FilePresence.h"

#include <QPointer>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessaryn {

namespace {

// A state older than this is checked again the next time its row is shown.
constexpr std::chrono::seconds kFreshFor{5};
// Enough threads that a hung mount leaves others to answer; few enough to cost nothing.
constexpr int kMostWorkers = 4;
// Only rows in view are looked up, so this is only reached by scrolling through a huge list.
constexpr std::size_t kMostKnown = 100'000;

} // namespace

// What the window and the worker threads share. The workers hold it too, so a worker that
// comes back from a hung check after the window is gone finds it still there, and leaves.
struct FilePresence::Shared {
    explicit Shared(Probe p) : probe(std::move(p)) {}

    const Probe probe;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> queue;
    std::unordered_set<std::string> queued;
    std::vector<std::pair<std::string, State>> results;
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
            std::string path = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            const State state = probe(path);
            lock.lock();
            queued.erase(path);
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

FilePresence::State FilePresence::Lookup(const std::string& path) {
    const auto now = std::chrono::steady_clock::now();
    const auto found = known_.find(path);
    const State state = found == known_.end() ? State::Unknown : found->second.state;
    if (found != known_.end() && now - found->second.checked < kFreshFor) {
        return state;
    }
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->queued.insert(path).second) {
        return state; // a check is on its way
    }
    shared_->queue.push_back(path);
    if (shared_->idle > 0) {
        shared_->wake.notify_one();
    } else if (shared_->workers < kMostWorkers) {
        ++shared_->workers;
        std::thread([shared = shared_] { shared->Work(); }).detach();
    }
    return state;
}

void FilePresence::TakeResults() {
    std::vector<std::pair<std::string, State>> results;
    {
        const std::lock_guard lock(shared_->mutex);
        results.swap(shared_->results);
        shared_->resultsAnnounced = false;
    }
    if (known_.size() + results.size() > kMostKnown) {
        known_.clear();
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto& [path, state] : results) {
        known_[std::move(path)] = Known{state, now};
    }
    emit Changed();
}

} // namespace tessaryn
