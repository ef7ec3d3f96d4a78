#include "core/ChunkFiller.h"

#include "core/HugePages.h"

#include <algorithm>
#include <utility>

namespace tessaryn {

ChunkFiller::ChunkFiller(std::function<void(EntryChunk&&)> hand, const std::atomic<bool>& abandon,
                         PreparedChunks* prepared, bool waitForPrepared, std::size_t chunkBytes)
    : hand_(std::move(hand)), abandon_(abandon), prepared_(prepared),
      waitForPrepared_(waitForPrepared), chunkBytes_(chunkBytes) {
    chunk_ = FreshChunk(chunkBytes_);
}

EntryChunk ChunkFiller::FreshChunk(std::size_t room) {
    EntryChunk chunk;
    if (prepared_ != nullptr && room <= chunkBytes_) {
        chunk = waitForPrepared_ ? prepared_->Take() : prepared_->TakeReady();
    }
    // Offsets for as many entries as the last full chunk held, and a few more: they then
    // never grow by copying, and the room they do not take is never touched.
    const std::size_t entries = room <= chunkBytes_ ? lastEntries_ + lastEntries_ / 16 : 0;
    const HugePagesWanted filledWhole;
    chunk.Reserve(std::max(room, chunk.Capacity()), entries);
    return chunk;
}

void ChunkFiller::ThrowIfAbandoned() const {
    if (abandon_.load(std::memory_order_relaxed)) {
        throw LoadAbandoned{};
    }
}

void ChunkFiller::Append(std::string_view entry) {
    AppendPiece(entry);
    EndEntry();
}

std::string_view ChunkFiller::EntryAt(std::size_t index) const {
    const std::size_t first = count_ - chunk_.Count();
    return index >= first ? chunk_.EntryAt(index - first) : std::string_view();
}

void ChunkFiller::AppendPiece(std::string_view piece) {
    ThrowIfAbandoned();
    if (chunk_.Bytes() + piece.size() > chunk_.Capacity()) {
        MakeRoom(piece.size());
    }
    chunk_.AppendPiece(piece);
    taken_ += piece.size();
}

void ChunkFiller::EndEntry() {
    ThrowIfAbandoned();
    chunk_.EndEntry();
    ++count_;
}

void ChunkFiller::DropEntry() noexcept {
    chunk_.DropEntry();
}

// The chunk is full: its finished entries are handed over, and the entry being put together
// moves into a fresh chunk. Once that entry has grown past half a chunk it is a long line, and
// its chunk gets room for everything the load may still bring, so it never has to grow.
void ChunkFiller::MakeRoom(std::size_t more) {
    const std::string_view open = chunk_.OpenEntry();
    std::size_t room = std::max(chunkBytes_, open.size() + more);
    if (open.size() + more > chunkBytes_ / 2) {
        const std::size_t left = expected_ > taken_ ? expected_ - taken_ : 0;
        room = std::max(room, open.size() + left);
        if (prepared_ != nullptr && expected_ > 0) {
            prepared_->Stop(); // this chunk holds the rest of the file
        }
    }
    // If this fails, the open entry is still where it was, to be dropped.
    lastEntries_ = chunk_.Count();
    EntryChunk next = FreshChunk(room);
    next.AppendPiece(open);
    chunk_.DropEntry();
    Flush();
    chunk_ = std::move(next);
}

void ChunkFiller::Flush() {
    if (chunk_.Count() > 0) {
        chunk_.ShrinkToFit();
        hand_(std::exchange(chunk_, EntryChunk()));
    }
}

} // namespace tessaryn
