#include "core/EntryBuffer.h"

#include "core/HugePages.h"

namespace tessaryn {

EntryBuffer::EntryBuffer(std::initializer_list<std::string_view> entries) {
    for (std::string_view entry : entries) {
        Append(entry);
    }
}

void EntryBuffer::Append(std::string_view entry) {
    bytes_.append(entry);
    try {
        ends_.push_back(bytes_.size());
    } catch (...) {
        bytes_.resize(ends_.empty() ? 0 : ends_.back());
        throw;
    }
}

// The pieces go where the entry will lie, after the last entry's end, so nothing is copied twice.
void EntryBuffer::AppendPiece(std::string_view piece) {
    bytes_.append(piece);
}

void EntryBuffer::EndEntry() {
    try {
        ends_.push_back(bytes_.size());
    } catch (...) {
        DropEntry();
        throw;
    }
}

void EntryBuffer::DropEntry() noexcept {
    bytes_.resize(ends_.empty() ? 0 : ends_.back());
}

std::string_view EntryBuffer::EntryAt(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(begin, ends_[index] - begin);
}

void EntryBuffer::ExpectAppending(std::size_t bytes) {
    // Room the load does not fill is never touched, so it costs address space, not memory.
    bytes_.reserve(bytes_.size() + bytes);
    AdviseHugePages(bytes_.data(), bytes_.capacity());
}

void EntryBuffer::RemoveAt(std::size_t index) {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    const std::size_t length = ends_[index] - begin;
    bytes_.erase(begin, length);
    ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto it = ends_.begin() + static_cast<std::ptrdiff_t>(index); it != ends_.end(); ++it) {
        *it -= length;
    }
}

void EntryBuffer::Clear() noexcept {
    // Give the memory back: a cleared million-entry list should not keep its 80 MB.
    std::string().swap(bytes_);
    std::vector<std::size_t>().swap(ends_);
}

void EntryBuffer::Reserve(std::size_t entries, std::size_t bytes) {
    ends_.reserve(entries);
    bytes_.reserve(bytes);
}

std::vector<std::string> EntryBuffer::ToVector() const {
    std::vector<std::string> result;
    result.reserve(Count());
    for (std::size_t i = 0; i < Count(); ++i) {
        result.emplace_back(EntryAt(i));
    }
    return result;
}

} // namespace tessaryn
