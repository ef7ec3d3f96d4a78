#pragma once

#include "core/UsableCores.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaryn {

// A few threads that do one piece of work together and then wait for the next: the caller's
// thread takes part as the first of them, and Run returns once every one has finished. The
// threads start with the crew and end with it.
class ThreadCrew {
public:
    // `size` threads in all, the caller's included (at least one).
    explicit ThreadCrew(unsigned size);
    ~ThreadCrew();
    ThreadCrew(const ThreadCrew&) = delete;
    ThreadCrew& operator=(const ThreadCrew&) = delete;

    [[nodiscard]] unsigned Size() const { return static_cast<unsigned>(helpers_.size()) + 1; }

    // Calls work(0) here and work(1) .. work(n - 1) on the crew's other threads, n at most
    // Size(), and returns when every call has returned.
    void Run(unsigned n, const std::function<void(unsigned member)>& work);

private:
    void Serve(unsigned member);

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(unsigned)>* work_ = nullptr; // guarded by mutex_
    unsigned joining_ = 0;                                // guarded by mutex_: members 1..n-1 work
    unsigned round_ = 0;                                  // guarded by mutex_
    unsigned running_ = 0;                                // guarded by mutex_
    bool quit_ = false;                                   // guarded by mutex_
};

} // namespace tessaryn
