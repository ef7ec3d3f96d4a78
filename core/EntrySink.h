#pragma once

#include "core/EntryList.h"
#include "core/LineFormat.h"

#include <cstddef>
#include <string_view>

namespace tessaryn {

// Takes a reader's pieces straight into a list. A line that is blank once unscrambled is no
// entry, and a blank line can be as large as the file (one of spaces), so its spaces are only
// counted until a byte that is not a space shows that the line is an entry after all.
class EntrySink final : public LinePieces {
public:
    explicit EntrySink(EntryList& list) : list_(list) {}

    bool Piece(std::string_view bytes) override;
    bool Line(std::string_view bytes) override;
    bool EndOfLine() override;

    [[nodiscard]] std::size_t Appended() const noexcept { return appended_; }

private:
    EntryList& list_;
    std::size_t appended_ = 0;
    std::size_t heldSpaces_ = 0;
    bool blankSoFar_ = true;
};

} // namespace tessaryn
