#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tessaryn {

// What the read-ahead, the write-behind and the prepared chunks share: a thread beside the
// caller's, one lock and one condition for the two of them, and a stop that wakes every wait.
// A thread that cannot be started is no failure: its owner then does the work in place.
class SideThread {
public:
    SideThread() = default;
    // Stops the thread and waits for it to end. An owner whose own destructor frees what the
    // thread uses calls Stop() and Join() first.
    ~SideThread();
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;

    // Runs `body` on a thread of its own; false when none could be started.
    bool Start(std::function<void()> body) noexcept;
    [[nodiscard]] bool Started() const { return thread_.joinable(); }

    [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }
    template <typename Predicate> void Wait(std::unique_lock<std::mutex>& lock, Predicate ready) {
        changed_.wait(lock, ready);
    }
    // Wakes every wait, to look again at what changed under the lock.
    void Changed() { changed_.notify_all(); }

    // Asks the thread to stop, and wakes every wait. `alongside` runs under the same lock.
    void Stop(const std::function<void()>& alongside = nullptr);
    // Under the lock: whether Stop was called.
    [[nodiscard]] bool Stopped() const { return stopped_; }
    // Returns once the thread has ended, after Stop or once its body returned.
    void Join();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false; // guarded by mutex_
    std::thread thread_;
};

} // namespace tessaryn
