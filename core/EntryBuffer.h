#pragma once

#include "core/EntryList.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn {

// Entries packed into one byte buffer with an offset each: a million paths cost little more
// than their own bytes, where a string object per entry would double that.
class EntryBuffer final : public EntryList {
public:
    EntryBuffer() = default;
    EntryBuffer(std::initializer_list<std::string_view> entries);

    void Append(std::string_view entry) override;
    [[nodiscard]] std::size_t Count() const override { return ends_.size(); }
    [[nodiscard]] std::string_view EntryAt(std::size_t index) const override;
    void ExpectAppending(std::size_t bytes) override;
    void AppendPiece(std::string_view piece) override;
    void EndEntry() override;
    void DropEntry() noexcept override;

    // Removes one entry; the entries after it move up by one. Costs a move of the bytes and the
    // offsets after it, so removing near the start of ten million entries takes some tens of
    // milliseconds, which a single removal by the user can afford.
    void RemoveAt(std::size_t index);
    void Clear() noexcept;
    void Reserve(std::size_t entries, std::size_t bytes);
    [[nodiscard]] std::vector<std::string> ToVector() const;

private:
    std::string bytes_;
    std::vector<std::size_t> ends_; // entry i spans [ends_[i-1], ends_[i])
};

} // namespace tessaryn
