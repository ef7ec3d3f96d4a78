#include "core/EntryChunks.h"

#include "core/FreedMemory.h"
#include "core/HugePages.h"

#include <algorithm>
#include <iterator>

namespace tessaryn {

void EntryChunk::Reserve(std::size_t bytes, std::size_t entries) {
    ends_.reserve(entries);
    bytes_.reserve(bytes);
    AdviseHugePages(bytes_.data(), bytes_.capacity());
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

void EntryChunk::ShrinkToFit() {
    if (bytes_.capacity() - bytes_.size() > bytes_.size() / 8) {
        bytes_.shrink_to_fit();
    }
    ends_.shrink_to_fit();
}

std::string_view EntryChunk::EntryAt(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(begin, ends_[index] - begin);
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

void ChunkedEntries::Clear() noexcept {
    // Give the memory back: a cleared list of millions should not keep its buffers.
    std::vector<EntryChunk>().swap(chunks_);
    std::vector<std::size_t>().swap(firsts_);
    std::vector<std::uint32_t>().swap(pageChunk_);
    count_ = 0;
    ReturnFreedMemory();
}

} // namespace tessaryn
