#include "core/LateCloser.h"

#include "core/WorkerPriority.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaryn {

namespace {

class ClosingThread {
public:
    ClosingThread() = default;
    ClosingThread(const ClosingThread&) = delete;
    ClosingThread& operator=(const ClosingThread&) = delete;
    // Closes what is still waiting, then ends the thread.
    ~ClosingThread() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void Close(UniqueFd fd) noexcept {
        std::unique_lock lock(mutex_);
        try {
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { Run(); });
            }
            pending_.push_back(std::move(fd));
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        lock.unlock();
        changed_.notify_all();
        fd.Close(); // still here only when it could not be handed over
    }

    void Drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pending_.empty() && !closing_; });
    }

private:
    void Run() {
        YieldToWindowThread();
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (pending_.empty()) {
                return;
            }
            std::vector<UniqueFd> closing;
            closing.swap(pending_);
            closing_ = true;
            lock.unlock();
            closing.clear();
            lock.lock();
            closing_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<UniqueFd> pending_; // guarded by mutex_
    bool closing_ = false;          // guarded by mutex_
    bool stopping_ = false;         // guarded by mutex_
    std::thread thread_;
};

// Owns the program's closing thread. After a fork the child has none of the parent's threads, and
// the parent's lock may have been held at that moment: the child forgets that closing thread
// (its descriptors close when the child ends) and starts its own when it needs one.
class Closers {
public:
    Closers() {
        ::pthread_atfork(nullptr, nullptr, [] { Get().current_.store(nullptr); });
    }
    Closers(const Closers&) = delete;
    Closers& operator=(const Closers&) = delete;
    ~Closers() { delete current_.exchange(nullptr); }

    static Closers& Get() {
        static Closers closers;
        return closers;
    }

    ClosingThread& Current() {
        ClosingThread* current = current_.load();
        if (current != nullptr) {
            return *current;
        }
        auto* created = new ClosingThread;
        if (current_.compare_exchange_strong(current, created)) {
            return *created;
        }
        delete created; // another thread was first; no thread was started for this one
        return *current;
    }

private:
    std::atomic<ClosingThread*> current_{nullptr};
};

} // namespace

void LateCloser::Close(UniqueFd fd) noexcept {
    try {
        Closers::Get().Current().Close(std::move(fd));
    } catch (const std::bad_alloc&) {
        fd.Close();
    }
}

void LateCloser::Drain() {
    Closers::Get().Current().Drain();
}

} // namespace tessaryn
