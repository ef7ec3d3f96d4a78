#include "core/PreparedChunks.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace tessaryn {

PreparedChunks::PreparedChunks(std::size_t chunkBytes, std::size_t totalBytes)
    : chunkBytes_(chunkBytes), left_(chunkBytes == 0 ? 0 : totalBytes) {
    try {
        thread_ = std::thread([this] { Prepare(); });
    } catch (const std::system_error&) {
        left_ = 0; // the load reserves every chunk itself, as it would without this
    } catch (const std::bad_alloc&) {
        left_ = 0;
    }
}

PreparedChunks::~PreparedChunks() {
    Stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

EntryChunk PreparedChunks::Take() {
    EntryChunk chunk;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty() || (!preparing_ && !Wanted()); });
        if (ready_.empty()) {
            return chunk;
        }
        chunk = std::move(ready_.front());
        ready_.pop_front();
    }
    changed_.notify_all();
    return chunk;
}

void PreparedChunks::Stop() {
    std::deque<EntryChunk> unwanted;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        unwanted.swap(ready_);
    }
    changed_.notify_all();
}

void PreparedChunks::Prepare() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !Wanted() || ready_.size() < kAhead; });
        if (!Wanted()) {
            return;
        }
        left_ -= std::min(left_, chunkBytes_);
        preparing_ = true;
        lock.unlock();
        EntryChunk chunk;
        bool prepared = true;
        try {
            chunk.Reserve(chunkBytes_);
            chunk.Touch();
        } catch (const std::bad_alloc&) {
            prepared = false; // the load meets the shortage itself, where it can report it
        }
        lock.lock();
        preparing_ = false;
        if (!prepared) {
            left_ = 0;
        } else if (!stop_) {
            ready_.push_back(std::move(chunk));
        }
        changed_.notify_all();
    }
}

} // namespace tessaryn
