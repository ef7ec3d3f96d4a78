#pragma once

#include "core/EntryChunks.h"
#include "core/EntryList.h"

#include <cstddef>
#include <string_view>

namespace tessaryn {

// Entries packed into one byte buffer with an offset each: a million paths cost little more
// than their own bytes, where a string object per entry would double that. One chunk of the
// window's list, on its own as a list.
class EntryBuffer final : public EntryList {
public:
    EntryBuffer() = default;
    EntryBuffer(std::initializer_list<std::string_view> entries);

    void Append(std::string_view entry) override { entries_.Append(entry); }
    [[nodiscard]] std::size_t Count() const override { return entries_.Count(); }
    [[nodiscard]] std::string_view EntryAt(std::size_t index) const override {
        return entries_.EntryAt(index);
    }
    void ExpectAppending(std::size_t bytes) override;
    void AppendPiece(std::string_view piece) override { entries_.AppendPiece(piece); }
    void EndEntry() override { entries_.EndEntry(); }
    void DropEntry() noexcept override { entries_.DropEntry(); }

    // Removes one entry; the entries after it move up by one. Costs a move of the bytes and the
    // offsets after it, so removing near the start of ten million entries takes some tens of
    // milliseconds, which a single removal by the user can afford.
    void RemoveAt(std::size_t index) { entries_.RemoveAt(index); }
    void Clear() noexcept;
    void Reserve(std::size_t entries, std::size_t bytes) { entries_.Reserve(bytes, entries); }

private:
    EntryChunk entries_;
};

} // namespace tessaryn
