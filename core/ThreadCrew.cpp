/*
 * Run publishes the work and a new round number under the lock, works as member 0 itself, then
 * waits until running_ is down to zero. Each helper loops in Serve, comparing round_ with the last
 * round it saw. Only one Run may be under way at a time, as the rounds share these fields.
 */
#include "core/ThreadCrew.h"

#include <algorithm>

namespace tessaryn {

ThreadCrew::ThreadCrew(unsigned size) {
    helpers_.reserve(size > 1 ? size - 1 : 0);
    for (unsigned member = 1; member < size; ++member) {
        helpers_.emplace_back([this, member] { Serve(member); });
    }
}

ThreadCrew::~ThreadCrew() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) {
        helper.join();
    }
}

void ThreadCrew::Run(unsigned n, const std::function<void(unsigned member)>& work) {
    n = std::clamp(n, 1U, Size());
    if (n > 1) {
        {
            const std::lock_guard lock(mutex_);
            work_ = &work;
            joining_ = n;
            running_ = n - 1;
            ++round_;
        }
        wake_.notify_all();
    }
    work(0);
    if (n > 1) {
        std::unique_lock lock(mutex_);
        // `work` is only borrowed by pointer, so it must outlive the last helper's call.
        done_.wait(lock, [this] { return running_ == 0; });
        work_ = nullptr;
    }
}

void ThreadCrew::Serve(unsigned member) {
    std::unique_lock lock(mutex_);
    unsigned seen = 0; // the rounds start at 1: a helper that starts late still sees the first
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || round_ != seen; });
        if (quit_) {
            return;
        }
        seen = round_;
        // With four members and n = 2, only member 1 works; 2 and 3 wait again, uncounted in
        // running_.
        if (member >= joining_) {
            continue; // not needed this round
        }
        const auto* work = work_;
        lock.unlock();
        (*work)(member);
        lock.lock();
        if (--running_ == 0) {
            done_.notify_one();
        }
    }
}

} // namespace tessaryn
