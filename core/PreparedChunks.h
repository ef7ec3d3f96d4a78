#pragma once

#include "core/EntryChunks.h"
#include "core/SideThread.h"

#include <cstddef>
#include <deque>

namespace tessaryn {

// Chunks of fresh memory that a thread of their own has already written to once. The first
// write to a page of fresh memory makes the system clear it, which took a third of a large
// load's time; with the chunks prepared beside it, the load only copies into them. No more is
// prepared than the load said it would fill, and no more than `ahead` chunks wait at a time.
class PreparedChunks {
public:
    // Prepares chunks with room for `chunkBytes` each until they hold room for `totalBytes`.
    // Prepares nothing when no thread can be started.
    PreparedChunks(std::size_t chunkBytes, std::size_t totalBytes, std::size_t ahead = 2);
    ~PreparedChunks();
    PreparedChunks(const PreparedChunks&) = delete;
    PreparedChunks& operator=(const PreparedChunks&) = delete;

    // The next prepared chunk, waiting for it if it is on its way; once every chunk has been
    // taken, or memory ran out, an empty chunk without room, which the caller reserves itself.
    [[nodiscard]] EntryChunk Take();
    // A prepared chunk if one waits, else at once an empty one, which then counts as prepared:
    // for loads with several threads, which clear their own pages sooner than they would wait
    // for this one.
    [[nodiscard]] EntryChunk TakeReady();
    // No more chunks are wanted: lets the waiting ones go and prepares no more.
    void Stop();

private:
    void Prepare();
    [[nodiscard]] bool Wanted() const { return !thread_.Stopped() && left_ > 0; }

    const std::size_t chunkBytes_;
    const std::size_t ahead_;
    // What its lock guards: the chunks prepared, the room still to prepare, whether one is
    // being prepared.
    std::deque<EntryChunk> ready_;
    std::size_t left_;
    bool preparing_ = false;
    bool surplus_ = false; // the chunk being prepared is no longer needed
    SideThread thread_;    // declared last: it ends before what it fills goes
};

} // namespace tessaryn
