#pragma once

#include "core/WorkerPriority.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tessaryn {

// One piece of work at a time on a thread of its own, for a window that must keep painting
// meanwhile; its outcome comes back to the thread that started it. The outcome is kept, under
// the lock the worker wrote it under, until `finished` has it: from the event loop once the work
// has ended, or from Wait(), whichever comes first, and only once. Taking that lock, not the
// thread's end, is what orders the worker's writes before what this thread does next: Qt's own
// wait is not built to be seen by ThreadSanitizer.
template <typename Outcome> class BackgroundWork {
public:
    using Work = std::function<Outcome()>;
    using Finished = std::function<void(const Outcome&)>;

    explicit BackgroundWork(QString threadName) : threadName_(std::move(threadName)) {}
    // Running work is waited for and its outcome dropped. An owner that must still hear it (a
    // save that fails while the program closes) calls Wait() in its own destructor first.
    ~BackgroundWork() { Abandon(); }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs `work`, which must not throw, on the thread; `finished` has its outcome on this
    // thread. Not to be called while running.
    void Start(Work work, Finished finished) {
        finished_ = std::move(finished);
        const unsigned generation = ++generation_;
        thread_.reset(QThread::create([this, work = std::move(work), generation] {
            YieldToWindowThread();
            Outcome outcome = work();
            const std::lock_guard lock(mutex_);
            outcome_.emplace(std::move(outcome));
            QMetaObject::invokeMethod(
                &receiver_, [this, generation] { End(generation); }, Qt::QueuedConnection);
        }));
        thread_->setObjectName(threadName_);
        thread_->start();
    }

    [[nodiscard]] bool Running() const { return thread_ != nullptr; }

    // Returns once the running work has ended and `finished` has had its outcome; at once when
    // none runs. May be called from a destructor: `finished` runs within it.
    void Wait() {
        if (thread_ != nullptr) {
            End(generation_);
        }
    }

    // Returns once the running work has ended; `finished` never hears of it.
    void Abandon() {
        if (thread_ != nullptr) {
            thread_->wait();
            thread_.reset();
        }
        finished_ = nullptr;
        const std::lock_guard lock(mutex_);
        outcome_.reset();
    }

private:
    void End(unsigned generation) {
        if (generation != generation_ || thread_ == nullptr) {
            return; // that work was waited for already
        }
        thread_->wait();
        thread_.reset();
        std::optional<Outcome> outcome;
        {
            const std::lock_guard lock(mutex_);
            outcome.swap(outcome_);
        }
        // Taken out first: what it runs may start the next piece of work.
        Finished finished = std::exchange(finished_, nullptr);
        if (finished && outcome) {
            finished(*outcome);
        }
    }

    const QString threadName_;
    QObject receiver_; // where the thread says it has ended, on this thread
    std::unique_ptr<QThread> thread_;
    Finished finished_;
    unsigned generation_ = 0;

    std::mutex mutex_; // guards the outcome, which the worker writes
    std::optional<Outcome> outcome_;
};

} // namespace tessaryn
