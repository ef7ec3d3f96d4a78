#pragma once

#include "core/EntryChunks.h"
#include "core/EntryList.h"
#include "core/PreparedChunks.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string_view>

namespace tessaryn {

// Thrown out of a load into a ChunkFiller that was told to stop.
struct LoadAbandoned {};

// The list a load fills beside the window: entries go into a chunk, and each full chunk is
// handed over whole, for the window's thread to append. A line's pieces go into the chunk as
// the file gives them. A line that outgrows its chunk moves into a chunk of its own, one with
// room for all the file still holds, so even a line as large as the file is held once and never
// grown by copying it.
class ChunkFiller final : public EntryList {
public:
    // `hand` takes each full chunk. Once `abandon` is set, the next entry or piece throws
    // LoadAbandoned. New chunks of the usual size come from `prepared` while it has them; with
    // `waitForPrepared` false, only when one is ready at that moment. Chunks are of
    // `chunkBytes`, the list's own size unless a test wants small ones.
    ChunkFiller(std::function<void(EntryChunk&&)> hand, const std::atomic<bool>& abandon,
                PreparedChunks* prepared = nullptr, bool waitForPrepared = true,
                std::size_t chunkBytes = ChunkedEntries::kChunkBytes);

    void Append(std::string_view entry) override;
    [[nodiscard]] std::size_t Count() const override { return count_; }
    // Only the chunk being filled is at hand; entries handed over read as empty.
    [[nodiscard]] std::string_view EntryAt(std::size_t index) const override;

    void AppendPiece(std::string_view piece) override;
    void EndEntry() override;
    void DropEntry() noexcept override;
    void ExpectAppending(std::size_t bytes) override { expected_ = bytes; }

    // Hands over the chunk being filled, if it holds an entry: at the end of the load.
    void Flush();

private:
    void ThrowIfAbandoned() const;
    void MakeRoom(std::size_t more);
    [[nodiscard]] EntryChunk FreshChunk(std::size_t room);

    std::function<void(EntryChunk&&)> hand_;
    const std::atomic<bool>& abandon_;
    PreparedChunks* prepared_;
    bool waitForPrepared_;
    std::size_t chunkBytes_;
    EntryChunk chunk_;
    std::size_t count_ = 0;
    std::size_t expected_ = 0;    // the most the load said it would append
    std::size_t taken_ = 0;       // the bytes appended so far
    std::size_t lastEntries_ = 0; // the entries of the last chunk handed over full
};

} // namespace tessaryn
