/*
 * Filters blank lines on the way into a list. Piece() passes bytes straight on once a line has
 * shown something other than a space, and EndOfLine() closes that entry and resets the state for
 * the next line.
 */
#include "core/EntrySink.h"

#include <algorithm>

namespace tessaryn {

bool EntrySink::Piece(std::string_view bytes) {
    if (blankSoFar_) {
        const std::size_t first = bytes.find_first_not_of(' ');
        if (first == std::string_view::npos) {
            heldSpaces_ += bytes.size();
            return true;
        }
        blankSoFar_ = false;
        static constexpr std::string_view kSpaces = "                                ";
        // Held spaces go out in slices no longer than kSpaces, so even a huge run needs no buffer
        // of its own size.
        for (; heldSpaces_ > 0; heldSpaces_ -= std::min(heldSpaces_, kSpaces.size())) {
            list_.AppendPiece(kSpaces.substr(0, std::min(heldSpaces_, kSpaces.size())));
        }
    }
    list_.AppendPiece(bytes);
    return true;
}

bool EntrySink::Line(std::string_view bytes) {
    // A line that is blank once unscrambled is no entry.
    if (bytes.find_first_not_of(' ') != std::string_view::npos) {
        list_.Append(bytes);
        ++appended_;
    }
    return true;
}

bool EntrySink::EndOfLine() {
    // Still blank means the list was sent nothing, so there is no entry to end.
    if (!blankSoFar_) {
        list_.EndEntry();
        ++appended_;
    }
    blankSoFar_ = true;
    heldSpaces_ = 0;
    return true;
}

} // namespace tessaryn
