#pragma once

#include "core/EntryList.h"
#include "core/EntryRun.h"
#include "core/HugePages.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn {

// A run of entries packed into one buffer with an offset each: one piece of a load, filled on
// the loading thread and handed over whole.
class EntryChunk {
public:
    // The entries' bytes: a chunk's room is megabytes, filled once on the loading thread.
    using Storage = std::basic_string<char, std::char_traits<char>, HugePageAllocator<char>>;

    // Room for this many bytes of entries, and as many entries, so filling the chunk never
    // copies it.
    void Reserve(std::size_t bytes, std::size_t entries = 0);
    // Writes to all the room once, so that filling it later meets no page the system has yet
    // to clear.
    void Touch();
    void Append(std::string_view entry);
    // An entry in pieces: each piece goes where the entry will lie; EndEntry() makes the pieces
    // since the last entry one entry, DropEntry() forgets them.
    void AppendPiece(std::string_view piece) { bytes_.append(piece); }
    void EndEntry() { ends_.push_back(bytes_.size()); }
    void DropEntry() noexcept { bytes_.resize(ends_.empty() ? 0 : ends_.back()); }
    // The pieces since the last entry.
    [[nodiscard]] std::string_view OpenEntry() const noexcept;
    void RemoveAt(std::size_t index);
    // Puts the entry before the one at `index` (at the end when `index` is Count()).
    void InsertAt(std::size_t index, std::string_view entry);
    // Removes `count` entries from `first` on in one move of the bytes after them.
    void RemoveRange(std::size_t first, std::size_t count);
    // Gives back the room the entries did not take.
    void ShrinkToFit();
    // The entries from `index` on leave this chunk for the one returned.
    [[nodiscard]] EntryChunk SplitOff(std::size_t index);
    // Every entry of `other` from `from` on, copied to the end of this chunk.
    void AppendEntries(const EntryChunk& other, std::size_t from = 0);

    [[nodiscard]] std::size_t Count() const noexcept { return ends_.size(); }
    [[nodiscard]] std::size_t Bytes() const noexcept { return bytes_.size(); }
    [[nodiscard]] std::size_t Capacity() const noexcept { return bytes_.capacity(); }
    // The bytes of the entries from `index` on.
    [[nodiscard]] std::size_t BytesFrom(std::size_t index) const noexcept {
        return index >= ends_.size() ? 0 : bytes_.size() - (index == 0 ? 0 : ends_[index - 1]);
    }
    [[nodiscard]] std::string_view EntryAt(std::size_t index) const;
    // At most `most` entries from `index` on, as the one run of bytes they are.
    [[nodiscard]] EntryRun RunAt(std::size_t index, std::size_t most) const noexcept;

    // The chunk as it is held, for writing it out and reading it back whole: every entry's bytes
    // in one run, and where each entry ends in it.
    [[nodiscard]] std::string_view AllBytes() const noexcept { return bytes_; }
    [[nodiscard]] const std::vector<std::size_t>& Ends() const noexcept { return ends_; }
    // A chunk made of such a run and its ends, which must rise and end at the run's size.
    [[nodiscard]] static EntryChunk FromParts(Storage bytes, std::vector<std::size_t> ends);

private:
    Storage bytes_;
    std::vector<std::size_t> ends_; // entry i spans [ends_[i-1], ends_[i])
};

// The entries as a sequence of chunks. A loaded chunk joins the list as it is, without being
// copied, and nothing is ever moved to make room: the list grows by one chunk at a time, where
// one buffer would be copied whole each time it outgrows its room.
class ChunkedEntries final : public EntryList {
public:
    ChunkedEntries() = default;
    ChunkedEntries(std::initializer_list<std::string_view> entries);

    void Append(std::string_view entry) override;
    [[nodiscard]] std::size_t Count() const override { return count_; }
    // Constant time, and no state changes: a save may read the entries on another thread
    // while the window paints them.
    [[nodiscard]] std::string_view EntryAt(std::size_t index) const override;
    // The bytes of all entries together, and the chunks they are held in, in list order.
    [[nodiscard]] std::size_t Bytes() const noexcept;
    [[nodiscard]] std::size_t ChunkCount() const noexcept { return chunks_.size(); }
    [[nodiscard]] const EntryChunk& ChunkAt(std::size_t chunk) const { return chunks_[chunk]; }
    // The entries from `index` on that lie back to back in its chunk, at most `most` of them
    // and at least one (`index` is below Count()). Reads only, as EntryAt does.
    [[nodiscard]] EntryRun RunAt(std::size_t index, std::size_t most) const;

    // The room one more chunk needs in the list's index, made beside the list: making it reads
    // the list only, so it may fail (std::bad_alloc) before anything changes, and a thread
    // reading the list meanwhile meets nothing that moves. Holds nothing where the index has the
    // room already.
    class Room {
        friend class ChunkedEntries;
        std::vector<EntryChunk> chunks_;
        std::vector<std::size_t> firsts_;
        std::vector<std::uint32_t> pageChunk_;
    };
    [[nodiscard]] Room RoomForChunk(std::size_t entries) const;
    // Appends the chunk into room made for it by RoomForChunk since the list last changed.
    void AppendChunk(EntryChunk&& chunk, Room&& room) noexcept;
    // Either appends the chunk or, when memory runs out, throws std::bad_alloc and leaves the
    // list as it was.
    void AppendChunk(EntryChunk&& chunk);
    // Moves the entries after it up by one.
    void RemoveAt(std::size_t index);
    // Moves the entry at `index` and those after it down by one; `index` may be Count().
    void InsertAt(std::size_t index, std::string_view entry);
    // Removes `count` entries from `first` on: the chunks inside the range go whole, the two at
    // its ends are cut once, and what they no longer need is given back to the system.
    void RemoveRange(std::size_t first, std::size_t count);
    void Clear() noexcept;

    // Takes `count` entries from `first` on out of the list, in order. Whole chunks are moved,
    // not copied; only the two chunks the range cuts are split. Ten million entries leave in a
    // few hundred steps.
    [[nodiscard]] ChunkedEntries Extract(std::size_t first, std::size_t count);
    // Puts all of `entries` before the entry at `index` (at the end when `index` is Count()),
    // their chunks moved, not copied; `entries` is left empty.
    void Splice(std::size_t index, ChunkedEntries&& entries);
    // Room for `bytes` more in the last chunk, written to once: made beside the window's thread,
    // it lets a splice of these entries put the rest of the chunk they cut there at the cost of
    // a copy, meeting no page the system has yet to clear.
    void PrepareRoomAtEnd(std::size_t bytes);

    // Single entries go into the last chunk up to this size; then a new one starts.
    static constexpr std::size_t kChunkBytes = std::size_t{4} << 20;

private:
    void Index(std::size_t chunk, std::size_t newCount);
    void Reindex();
    [[nodiscard]] std::size_t ChunkOf(std::size_t index) const;
    // Makes the entry at `index` the first of a chunk, and gives that chunk's number
    // (the number of chunks when `index` is Count()).
    std::size_t SplitAt(std::size_t index);
    // The same for a splice of entries whose last chunk is `last`: the entries from `index` to
    // the end of its chunk move into `last` where it has the room, and leave the list's count
    // and index behind until they are counted again.
    std::size_t CutIntoRoomOf(std::size_t index, EntryChunk& last);
    // The list index of every chunk's first entry, counted again, and the pages indexed anew.
    void Recount();
    // Where a range left or joined the list: a small chunk there is merged with its neighbour,
    // so that cuts never leave a trail of tiny chunks to step through.
    void MergeAt(std::size_t chunk);

    static constexpr unsigned kPageBits = 12;
    std::vector<EntryChunk> chunks_;
    std::vector<std::size_t> firsts_;      // the list index of each chunk's first entry
    std::vector<std::uint32_t> pageChunk_; // the chunk that holds entry number p << kPageBits
    std::size_t count_ = 0;
};

} // namespace tessaryn
