/*
 * Hand and Write pass two spare buffers round by swapping, so no bytes are copied. pending_ says
 * whose turn it is: Hand sets it and waits while it is set, Write clears it after the sink
 * returns. A failure is kept in failure_ and ends the thread.
 */
#include "core/WriteBehind.h"

#include <cerrno>
#include <new>

namespace tessaryn {

WriteBehind::WriteBehind(const ByteSink& sink, std::string name)
    : sink_(sink), name_(std::move(name)) {
    thread_.Start([this] { Write(); }); // without a thread, Hand writes in place
}

Result<void> WriteBehind::FailureSoFar() const {
    if (failure_) {
        return *failure_;
    }
    return {};
}

Result<void> WriteBehind::Hand(std::string& buffer) {
    if (!thread_.Started()) {
        Result<void> written = sink_(buffer);
        buffer.clear();
        return written;
    }
    std::unique_lock lock = thread_.Lock();
    thread_.Wait(lock, [this] { return !pending_ || failure_; });
    if (failure_) {
        return *failure_;
    }
    // The full buffer goes to writing_, and the caller gets spare_, emptied, to fill next.
    writing_.swap(buffer);
    buffer.swap(spare_);
    buffer.clear();
    pending_ = true;
    thread_.Changed();
    return {};
}

Result<void> WriteBehind::Finish() {
    std::unique_lock lock = thread_.Lock();
    thread_.Wait(lock, [this] { return !pending_ || failure_; });
    return FailureSoFar();
}

void WriteBehind::Write() {
    std::unique_lock lock = thread_.Lock();
    for (;;) {
        thread_.Wait(lock, [this] { return pending_ || thread_.Stopped(); });
        // Looked at before the stop, so a buffer already handed over is still written.
        if (!pending_) {
            return; // stopped with nothing left to write
        }
        // The sink runs unlocked; while pending_ is set, Hand leaves writing_ alone.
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
        thread_.Changed();
        if (failure_) {
            return;
        }
    }
}

} // namespace tessaryn
