/*
 * Runs a queue of descriptors between callers and one side thread: Hand() adds at the back, Run()
 * takes from the front and closes outside the lock.
 */
#include "core/FileCloser.h"

#include <utility>

namespace tessaryn {

FileCloser::FileCloser(CloseFile close) : close_(std::move(close)) {
    side_.Start([this] { Run(); });
}

FileCloser::~FileCloser() {
    side_.Stop();
    side_.Join(); // the thread closes what still waits before it ends
}

void FileCloser::Hand(UniqueFd fd) {
    if (!fd.IsOpen()) {
        return;
    }
    if (!side_.Started()) {
        close_(std::move(fd));
        return;
    }
    auto lock = side_.Lock();
    waiting_.push_back(std::move(fd));
    side_.Changed();
}

void FileCloser::WaitForCloses() {
    auto lock = side_.Lock();
    // An empty queue is not enough: the last file has left it while its close is still running,
    // which closing_ shows.
    side_.Wait(lock, [this] { return waiting_.empty() && !closing_; });
}

void FileCloser::Run() {
    auto lock = side_.Lock();
    while (true) {
        side_.Wait(lock, [this] { return !waiting_.empty() || side_.Stopped(); });
        if (waiting_.empty()) {
            return; // stopped, and nothing left to close
        }
        UniqueFd fd = std::move(waiting_.front());
        waiting_.pop_front();
        closing_ = true;
        // Unlocked during the close, so that Hand() need not wait for a slow one.
        lock.unlock();
        close_(std::move(fd));
        lock.lock();
        closing_ = false;
        side_.Changed();
    }
}

} // namespace tessaryn
