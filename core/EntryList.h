#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn {

// What the database routines need of a list of entries. An entry is the bytes of one line of a
// database, unscrambled; nothing here knows about text encodings.
class EntryList {
public:
    virtual ~EntryList() = default;

    // May throw (std::bad_alloc); the loader then reports the failure and keeps what it appended.
    virtual void Append(std::string_view entry) = 0;
    [[nodiscard]] virtual std::size_t Count() const = 0;
    [[nodiscard]] virtual std::string_view EntryAt(std::size_t index) const = 0;
    // Every entry, copied.
    [[nodiscard]] std::vector<std::string> ToVector() const {
        std::vector<std::string> entries;
        entries.reserve(Count());
        for (std::size_t i = 0; i < Count(); ++i) {
            entries.emplace_back(EntryAt(i));
        }
        return entries;
    }

    // A load hands each entry over in pieces, as the file gives them, so that a long entry is
    // held once, not once being put together and again in the list. EndEntry() appends what the
    // pieces since the last entry make; DropEntry() forgets them (the load failed inside a line).
    // A list that keeps its bytes in one place takes the pieces straight into it; the default
    // puts them together first and appends the whole.
    virtual void AppendPiece(std::string_view piece) { pieces_.append(piece); }
    virtual void EndEntry() {
        Append(pieces_);
        std::string().swap(pieces_);
    }
    virtual void DropEntry() noexcept { std::string().swap(pieces_); }

    // A load brackets its appends with these, so a list behind a view can announce one change
    // instead of one per entry. Always called in pairs, also when the load fails.
    virtual void BeginAppending() {}
    virtual void EndAppending() {}

    // Before a load: at most this many bytes of entries are about to be appended, so the list
    // can make room once instead of growing, and copying, its storage again and again.
    virtual void ExpectAppending(std::size_t /*bytes*/) {}

protected:
    EntryList() = default;
    EntryList(const EntryList&) = default;
    EntryList& operator=(const EntryList&) = default;

private:
    std::string pieces_;
};

} // namespace tessaryn
