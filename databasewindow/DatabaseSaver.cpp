#include "databasewindow/DatabaseSaver.h"

#include "core/Database.h"
#include "core/EntryList.h"

#include <QThread>

namespace tessaryn {

namespace {

// Adds up entry sizes only as far as needed to tell that the list is larger than the limit.
bool HoldsAtMost(const EntryList& list, std::size_t limit) {
    const std::size_t count = list.Count();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += list.EntryAt(i).size() + 2;
        if (bytes > limit) {
            return false;
        }
    }
    return true;
}

} // namespace

DatabaseSaver::DatabaseSaver(const EntryList& list, ListUse& use) : list_(list), use_(use) {}

DatabaseSaver::~DatabaseSaver() {
    if (thread_ != nullptr) {
        thread_->wait();
        delete thread_;
    }
    hold_.reset();
    // Taken under the lock the worker wrote it under: that, not the thread's end, is what
    // orders the worker's last writes before this thread's.
    const std::lock_guard lock(mutex_);
    result_.reset();
}

void DatabaseSaver::Start(const std::string& path, Finished finished) {
    Start(path, list_, std::move(finished));
}

void DatabaseSaver::Start(const std::string& path, const EntryList& list, Finished finished) {
    if (HoldsAtMost(list, kWriteAtOnceBytes)) {
        finished(SaveDatabase(path, list));
        return;
    }
    finished_ = std::move(finished);
    result_.reset();
    hold_.emplace(use_, ListUse::Kind::Save);
    const unsigned generation = ++generation_;
    thread_ = QThread::create([this, path, &list, generation] {
        Result<void> saved = SaveDatabase(path, list);
        const std::lock_guard lock(mutex_);
        result_ = std::move(saved);
        QMetaObject::invokeMethod(
            this, [this, generation] { End(generation); }, Qt::QueuedConnection);
    });
    thread_->setObjectName(QStringLiteral("DatabaseSaver"));
    thread_->start();
}

void DatabaseSaver::End(unsigned generation) {
    if (generation != generation_ || thread_ == nullptr) {
        return; // that save was waited for already
    }
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    hold_.reset();
    std::optional<Result<void>> result;
    {
        const std::lock_guard lock(mutex_);
        result.swap(result_);
    }
    Finished finished = std::exchange(finished_, nullptr);
    if (finished && result) {
        finished(*result);
    }
}

void DatabaseSaver::Wait() {
    if (thread_ != nullptr) {
        End(generation_);
    }
}

} // namespace tessaryn
