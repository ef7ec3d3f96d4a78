#include "core/WriteBehind.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace tessaryn {

WriteBehind::WriteBehind(const ByteSink& sink, std::string name)
    : sink_(sink), name_(std::move(name)) {
    try {
        thread_ = std::thread([this] { Write(); });
    } catch (const std::system_error&) {
        // Writes in place instead.
    } catch (const std::bad_alloc&) {
    }
}

WriteBehind::~WriteBehind() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

Result<void> WriteBehind::FailureSoFar() const {
    if (failure_) {
        return *failure_;
    }
    return {};
}

Result<void> WriteBehind::Hand(std::string& buffer) {
    if (!thread_.joinable()) {
        Result<void> written = sink_(buffer);
        buffer.clear();
        return written;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ || failure_; });
    if (failure_) {
        return *failure_;
    }
    writing_.swap(buffer);
    buffer.swap(spare_);
    buffer.clear();
    pending_ = true;
    changed_.notify_all();
    return {};
}

Result<void> WriteBehind::Finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ || failure_; });
    return FailureSoFar();
}

void WriteBehind::Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stop_; });
        if (!pending_) {
            return; // stopped with nothing left to write
        }
        lock.unlock();
        std::optional<FileError> failed;
        try {
            if (Result<void> written = sink_(writing_); !written) {
                failed = written.Error();
            }
        } catch (const std::bad_alloc&) {
            failed = FileError::FromErrno(name_, ENOMEM);
        }
        lock.lock();
        spare_.swap(writing_);
        pending_ = false;
        if (failed) {
            failure_ = std::move(failed);
        }
        changed_.notify_all();
        if (failure_) {
            return;
        }
    }
}

} // namespace tessaryn
