#include "core/EntryChunks.h"

#include "core/FreedMemory.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tessaryn {

void EntryChunk::Reserve(std::size_t bytes, std::size_t entries) {
    ends_.reserve(entries);
    bytes_.reserve(bytes);
}

void EntryChunk::Touch() {
    const std::size_t held = bytes_.size();
    bytes_.resize(bytes_.capacity()); // within the room, so nothing moves
    bytes_.resize(held);
}

void EntryChunk::Append(std::string_view entry) {
    bytes_.append(entry);
    try {
        ends_.push_back(bytes_.size());
    } catch (...) {
        bytes_.resize(ends_.empty() ? 0 : ends_.back());
        throw;
    }
}

std::string_view EntryChunk::OpenEntry() const noexcept {
    return std::string_view(bytes_).substr(ends_.empty() ? 0 : ends_.back());
}

void EntryChunk::RemoveAt(std::size_t index) {
    RemoveRange(index, 1);
}

void EntryChunk::RemoveRange(std::size_t first, std::size_t count) {
    if (count == 0) {
        return;
    }
    const std::size_t begin = first == 0 ? 0 : ends_[first - 1];
    const std::size_t length = ends_[first + count - 1] - begin;
    bytes_.erase(begin, length);
    const auto from = ends_.begin() + static_cast<std::ptrdiff_t>(first);
    ends_.erase(from, from + static_cast<std::ptrdiff_t>(count));
    for (auto it = ends_.begin() + static_cast<std::ptrdiff_t>(first); it != ends_.end(); ++it) {
        *it -= length;
    }
}

void EntryChunk::InsertAt(std::size_t index, std::string_view entry) {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    bytes_.insert(begin, entry);
    try {
        ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(index), begin + entry.size());
    } catch (...) {
        bytes_.erase(begin, entry.size());
        throw;
    }
    for (auto it = ends_.begin() + static_cast<std::ptrdiff_t>(index) + 1; it != ends_.end();
         ++it) {
        *it += entry.size();
    }
}

// A few percent of room is left where it is: copying a chunk to give it back costs more.
void EntryChunk::ShrinkToFit() {
    if (bytes_.capacity() - bytes_.size() > bytes_.size() / 8) {
        bytes_.shrink_to_fit();
    }
    if (ends_.capacity() - ends_.size() > ends_.size() / 8) {
        ends_.shrink_to_fit();
    }
}

EntryChunk EntryChunk::SplitOff(std::size_t index) {
    EntryChunk tail;
    if (index >= ends_.size()) {
        return tail;
    }
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    tail.bytes_.assign(bytes_, begin);
    tail.ends_.reserve(ends_.size() - index);
    for (std::size_t each = index; each < ends_.size(); ++each) {
        tail.ends_.push_back(ends_[each] - begin);
    }
    bytes_.resize(begin);
    ends_.resize(index);
    ShrinkToFit();
    return tail;
}

void EntryChunk::AppendEntries(const EntryChunk& other, std::size_t from) {
    if (from >= other.ends_.size()) {
        return;
    }
    const std::size_t begin = from == 0 ? 0 : other.ends_[from - 1];
    const std::size_t base = bytes_.size();
    ends_.reserve(ends_.size() + other.ends_.size() - from);
    bytes_.append(other.bytes_, begin);
    for (auto end = other.ends_.begin() + static_cast<std::ptrdiff_t>(from);
         end != other.ends_.end(); ++end) {
        ends_.push_back(base + (*end - begin));
    }
}

std::string_view EntryChunk::EntryAt(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(begin, ends_[index] - begin);
}

EntryChunk EntryChunk::FromParts(Storage bytes, std::vector<std::size_t> ends) {
    EntryChunk chunk;
    chunk.bytes_ = std::move(bytes);
    chunk.ends_ = std::move(ends);
    return chunk;
}

std::size_t ChunkedEntries::Bytes() const noexcept {
    std::size_t bytes = 0;
    for (const EntryChunk& chunk : chunks_) {
        bytes += chunk.Bytes();
    }
    return bytes;
}

EntryRun EntryChunk::RunAt(std::size_t index, std::size_t most) const noexcept {
    const std::size_t count = std::min(most, ends_.size() - index);
    return {bytes_.data(), index == 0 ? 0 : ends_[index - 1],
            std::span<const std::size_t>(ends_).subspan(index, count)};
}

ChunkedEntries::ChunkedEntries(std::initializer_list<std::string_view> entries) {
    for (std::string_view entry : entries) {
        Append(entry);
    }
}

// Records, for every page of entries that now begins inside the chunk, that it does.
void ChunkedEntries::Index(std::size_t chunk, std::size_t newCount) {
    while ((pageChunk_.size() << kPageBits) < newCount) {
        pageChunk_.push_back(static_cast<std::uint32_t>(chunk));
    }
}

void ChunkedEntries::Append(std::string_view entry) {
    // A chunk that has reached its full size is never grown: growing copies it, and leaves
    // room behind that no entry may ever fill.
    const bool full = !chunks_.empty() && chunks_.back().Capacity() >= kChunkBytes &&
                      chunks_.back().Bytes() + entry.size() > chunks_.back().Capacity();
    if (chunks_.empty() || full) {
        chunks_.emplace_back();
        firsts_.push_back(count_);
        if (full) {
            chunks_.back().Reserve(std::max(kChunkBytes, entry.size()));
        }
    }
    chunks_.back().Append(entry);
    Index(chunks_.size() - 1, count_ + 1);
    ++count_;
}

namespace {

// Room for `need` elements where `held` has too little, grown as a vector grows; else none.
template <typename T> std::vector<T> RoomFor(const std::vector<T>& held, std::size_t need) {
    std::vector<T> room;
    if (need > held.capacity()) {
        room.reserve(std::max(need, 2 * held.capacity()));
    }
    return room;
}

// Moves what `held` holds into the room, where room was made: within its capacity, so nothing
// is allocated and nothing can fail. The old storage goes at once.
template <typename T> void MoveInto(std::vector<T>& held, std::vector<T>& room) noexcept {
    if (room.capacity() == 0) {
        return;
    }
    std::move(held.begin(), held.end(), std::back_inserter(room));
    held.swap(room);
    std::vector<T>().swap(room);
}

} // namespace

ChunkedEntries::Room ChunkedEntries::RoomForChunk(std::size_t entries) const {
    Room room;
    room.chunks_ = RoomFor(chunks_, chunks_.size() + 1);
    room.firsts_ = RoomFor(firsts_, firsts_.size() + 1);
    room.pageChunk_ = RoomFor(pageChunk_, ((count_ + entries) >> kPageBits) + 1);
    return room;
}

void ChunkedEntries::AppendChunk(EntryChunk&& chunk, Room&& room) noexcept {
    if (chunk.Count() == 0) {
        return;
    }
    MoveInto(chunks_, room.chunks_);
    MoveInto(firsts_, room.firsts_);
    MoveInto(pageChunk_, room.pageChunk_);
    const std::size_t added = chunk.Count();
    chunks_.push_back(std::move(chunk));
    firsts_.push_back(count_);
    Index(chunks_.size() - 1, count_ + added);
    count_ += added;
}

void ChunkedEntries::AppendChunk(EntryChunk&& chunk) {
    if (chunk.Count() == 0) {
        return;
    }
    Room room = RoomForChunk(chunk.Count());
    AppendChunk(std::move(chunk), std::move(room));
}

std::size_t ChunkedEntries::ChunkOf(std::size_t index) const {
    std::size_t chunk = pageChunk_[index >> kPageBits];
    // Chunks are far larger than a page, so this steps at most once in practice.
    while (chunk + 1 < chunks_.size() && firsts_[chunk + 1] <= index) {
        ++chunk;
    }
    return chunk;
}

std::string_view ChunkedEntries::EntryAt(std::size_t index) const {
    const std::size_t chunk = ChunkOf(index);
    return chunks_[chunk].EntryAt(index - firsts_[chunk]);
}

EntryRun ChunkedEntries::RunAt(std::size_t index, std::size_t most) const {
    const std::size_t chunk = ChunkOf(index);
    return chunks_[chunk].RunAt(index - firsts_[chunk], most);
}

void ChunkedEntries::RemoveAt(std::size_t index) {
    const std::size_t chunk = ChunkOf(index);
    chunks_[chunk].RemoveAt(index - firsts_[chunk]);
    --count_;
    if (chunks_[chunk].Count() == 0) {
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk));
        firsts_.erase(firsts_.begin() + static_cast<std::ptrdiff_t>(chunk));
    }
    for (std::size_t later = chunk; later < firsts_.size(); ++later) {
        if (firsts_[later] > index) {
            --firsts_[later];
        }
    }
    Reindex();
}

// The chunk the entry falls in grows by one; an entry at the very end is an append.
void ChunkedEntries::InsertAt(std::size_t index, std::string_view entry) {
    if (index >= count_) {
        Append(entry);
        return;
    }
    pageChunk_.reserve(((count_ + 1) >> kPageBits) + 1); // so that reindexing cannot fail
    const std::size_t chunk = ChunkOf(index);
    chunks_[chunk].InsertAt(index - firsts_[chunk], entry);
    ++count_;
    for (std::size_t later = chunk + 1; later < firsts_.size(); ++later) {
        ++firsts_[later];
    }
    Reindex();
}

// Every page after a removed or inserted entry now starts one entry off where it did.
void ChunkedEntries::Reindex() {
    pageChunk_.clear();
    for (std::size_t each = 0; each < chunks_.size(); ++each) {
        Index(each, firsts_[each] + chunks_[each].Count());
    }
}

void ChunkedEntries::RemoveRange(std::size_t first, std::size_t count) {
    if (count == 0) {
        return;
    }
    const std::size_t end = first + count;
    std::size_t freed = 0;
    std::size_t kept = 0;
    std::size_t next = 0; // the list index of the next kept chunk's first entry
    for (std::size_t each = 0; each < chunks_.size(); ++each) {
        EntryChunk& chunk = chunks_[each];
        const std::size_t begin = firsts_[each];
        const std::size_t stop = begin + chunk.Count();
        if (stop > first && begin < end) {
            const std::size_t from = std::max(begin, first) - begin;
            const std::size_t to = std::min(stop, end) - begin;
            const std::size_t held = chunk.Capacity();
            if (from == 0 && to == chunk.Count()) {
                freed += held;
                chunk = EntryChunk();
                continue;
            }
            chunk.RemoveRange(from, to - from);
            chunk.ShrinkToFit();
            freed += held - chunk.Capacity();
        }
        if (kept != each) {
            chunks_[kept] = std::move(chunk);
        }
        firsts_[kept] = next;
        next += chunks_[kept].Count();
        ++kept;
    }
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(kept), chunks_.end());
    firsts_.resize(kept);
    count_ -= count;
    Reindex();
    if (freed >= kChunkBytes) {
        ReturnFreedMemory();
    }
}

std::size_t ChunkedEntries::SplitAt(std::size_t index) {
    if (index >= count_) {
        return chunks_.size();
    }
    const std::size_t chunk = ChunkOf(index);
    const std::size_t offset = index - firsts_[chunk];
    if (offset == 0) {
        return chunk;
    }
    EntryChunk tail = chunks_[chunk].SplitOff(offset);
    const auto at = static_cast<std::ptrdiff_t>(chunk + 1);
    chunks_.insert(chunks_.begin() + at, std::move(tail));
    firsts_.insert(firsts_.begin() + at, index);
    Reindex();
    return chunk + 1;
}

void ChunkedEntries::Recount() {
    std::size_t first = 0;
    for (std::size_t each = 0; each < chunks_.size(); ++each) {
        firsts_[each] = first;
        first += chunks_[each].Count();
    }
    count_ = first;
    Reindex();
}

namespace {

// A chunk with fewer entries than this is merged into a neighbour where a range was cut.
constexpr std::size_t kSmallChunk = 256;

} // namespace

void ChunkedEntries::MergeAt(std::size_t chunk) {
    // The seam between `chunk - 1` and `chunk`.
    if (chunk == 0 || chunk >= chunks_.size()) {
        return;
    }
    EntryChunk& before = chunks_[chunk - 1];
    const EntryChunk& after = chunks_[chunk];
    if (before.Count() >= kSmallChunk && after.Count() >= kSmallChunk) {
        return;
    }
    before.AppendEntries(after);
    const auto at = static_cast<std::ptrdiff_t>(chunk);
    chunks_.erase(chunks_.begin() + at);
    firsts_.erase(firsts_.begin() + at);
    Reindex();
}

ChunkedEntries ChunkedEntries::Extract(std::size_t first, std::size_t count) {
    ChunkedEntries taken;
    if (first >= count_ || count == 0) {
        return taken;
    }
    count = std::min(count, count_ - first);
    const std::size_t begin = SplitAt(first);
    const std::size_t end = SplitAt(first + count);
    taken.chunks_.reserve(end - begin);
    taken.firsts_.resize(end - begin);
    for (std::size_t each = begin; each < end; ++each) {
        taken.chunks_.push_back(std::move(chunks_[each]));
    }
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(begin),
                  chunks_.begin() + static_cast<std::ptrdiff_t>(end));
    firsts_.erase(firsts_.begin() + static_cast<std::ptrdiff_t>(begin),
                  firsts_.begin() + static_cast<std::ptrdiff_t>(end));
    Recount();
    MergeAt(begin);
    taken.Recount();
    return taken;
}

// Where the entries go inside a chunk, the rest of that chunk joins their last chunk when that
// has the room: a copy into room already made, where cutting the chunk in two took a new buffer
// for the rest and another for the start kept, each met page by page as it was written (3 ms of
// the window's thread for a drop into a 4 MiB chunk). The start keeps the room the rest leaves.
std::size_t ChunkedEntries::CutIntoRoomOf(std::size_t index, EntryChunk& last) {
    if (index >= count_) {
        return chunks_.size();
    }
    const std::size_t chunk = ChunkOf(index);
    const std::size_t offset = index - firsts_[chunk];
    if (offset == 0) {
        return chunk;
    }
    EntryChunk& cut = chunks_[chunk];
    if (cut.BytesFrom(offset) > last.Capacity() - last.Bytes()) {
        return SplitAt(index);
    }
    last.AppendEntries(cut, offset);
    cut.RemoveRange(offset, cut.Count() - offset);
    // The entries taken are counted again with those put in, once they are in.
    return chunk + 1;
}

void ChunkedEntries::Splice(std::size_t index, ChunkedEntries&& entries) {
    if (entries.count_ == 0) {
        return;
    }
    const std::size_t added = entries.chunks_.size();
    chunks_.reserve(chunks_.size() + added + 1);
    firsts_.reserve(firsts_.size() + added + 1);
    const std::size_t at = CutIntoRoomOf(std::min(index, count_), entries.chunks_.back());
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(at),
                   std::make_move_iterator(entries.chunks_.begin()),
                   std::make_move_iterator(entries.chunks_.end()));
    firsts_.insert(firsts_.begin() + static_cast<std::ptrdiff_t>(at), added, 0);
    // Emptied without Clear(): nothing was freed, so there is no memory to hand back.
    entries.chunks_.clear();
    entries.firsts_.clear();
    entries.pageChunk_.clear();
    entries.count_ = 0;
    Recount();
    // The far seam first: merging there leaves the near one's number as it is.
    MergeAt(at + added);
    MergeAt(at);
}

void ChunkedEntries::PrepareRoomAtEnd(std::size_t bytes) {
    if (chunks_.empty()) {
        return;
    }
    EntryChunk& last = chunks_.back();
    if (last.Capacity() - last.Bytes() < bytes) {
        last.Reserve(last.Bytes() + bytes);
    }
    last.Touch();
}

void ChunkedEntries::Clear() noexcept {
    // Give the memory back: a cleared list of millions should not keep its buffers.
    std::vector<EntryChunk>().swap(chunks_);
    std::vector<std::size_t>().swap(firsts_);
    std::vector<std::uint32_t>().swap(pageChunk_);
    count_ = 0;
    ReturnFreedMemory();
}

} // namespace tessaryn
