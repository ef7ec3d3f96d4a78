#include "core/PreparedChunks.h"

#include "core/HugePages.h"

#include <algorithm>
#include <new>

namespace tessaryn {

PreparedChunks::PreparedChunks(std::size_t chunkBytes, std::size_t totalBytes, std::size_t ahead)
    : chunkBytes_(chunkBytes), ahead_(std::max<std::size_t>(ahead, 1)),
      left_(chunkBytes == 0 ? 0 : totalBytes) {
    if (!thread_.Start([this] { Prepare(); })) {
        left_ = 0; // the load reserves every chunk itself, as it would without this
    }
}

PreparedChunks::~PreparedChunks() {
    Stop();
}

EntryChunk PreparedChunks::Take() {
    EntryChunk chunk;
    {
        std::unique_lock lock = thread_.Lock();
        thread_.Wait(lock, [this] { return !ready_.empty() || (!preparing_ && !Wanted()); });
        if (ready_.empty()) {
            return chunk;
        }
        chunk = std::move(ready_.front());
        ready_.pop_front();
    }
    thread_.Changed();
    return chunk;
}

EntryChunk PreparedChunks::TakeReady() {
    EntryChunk chunk;
    {
        const std::unique_lock lock = thread_.Lock();
        if (ready_.empty()) {
            // The caller makes this chunk itself: one fewer for the thread to prepare, or the
            // load would end with prepared chunks it never needed. Where nothing is left to
            // prepare, the chunk on its way is the one not needed.
            if (left_ == 0 && preparing_) {
                surplus_ = true;
            }
            left_ -= std::min(left_, chunkBytes_);
            return chunk;
        }
        chunk = std::move(ready_.front());
        ready_.pop_front();
    }
    thread_.Changed();
    return chunk;
}

void PreparedChunks::Stop() {
    std::deque<EntryChunk> unwanted;
    thread_.Stop([&] { unwanted.swap(ready_); });
}

void PreparedChunks::Prepare() {
    std::unique_lock lock = thread_.Lock();
    for (;;) {
        thread_.Wait(lock, [this] { return !Wanted() || ready_.size() < ahead_; });
        if (!Wanted()) {
            return;
        }
        left_ -= std::min(left_, chunkBytes_);
        preparing_ = true;
        lock.unlock();
        EntryChunk chunk;
        bool prepared = true;
        try {
            const HugePagesWanted filledWhole;
            chunk.Reserve(chunkBytes_);
            chunk.Touch();
        } catch (const std::bad_alloc&) {
            prepared = false; // the load meets the shortage itself, where it can report it
        }
        lock.lock();
        preparing_ = false;
        if (!prepared) {
            left_ = 0;
        } else if (!thread_.Stopped() && !surplus_) {
            ready_.push_back(std::move(chunk));
        }
        surplus_ = false;
        thread_.Changed();
    }
}

} // namespace tessaryn
