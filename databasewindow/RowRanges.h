#pragma once

#include <cstddef>
#include <vector>

class QItemSelectionModel;

namespace tessaryn {

// Rows [first, first + count).
struct RowRange {
    std::size_t first = 0;
    std::size_t count = 0;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

// Rows [first, first + count) moved before the row `to`, `to` counted before the move; `to`
// lies outside the rows moved and is not the row right after them.
struct RowMove {
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t to = 0;
    // The move that puts the rows back where they were.
    [[nodiscard]] RowMove Inverse() const;
};

// The selected rows as ranges in list order, each range as long as it can be. A selection of
// every row is one range, however many rows it holds: nothing here goes row by row.
[[nodiscard]] std::vector<RowRange> SelectedRanges(const QItemSelectionModel& selection);
[[nodiscard]] std::size_t RowsIn(const std::vector<RowRange>& ranges);

// What a move of the ranges does to the list, and where their rows end up.
struct Reordering {
    std::vector<RowMove> moves; // in the order they are made
    std::vector<RowRange> placed;
};

// The ranges, in their order, gathered before the row `to` (counted before the move): a drag
// of the selection dropped there.
[[nodiscard]] Reordering GatherBefore(const std::vector<RowRange>& ranges, std::size_t to);
// Each range one row up or down, past the row beside it. Nothing moves when the first range
// is at the top (up) or the last one at the bottom (down) of a list of `rows` rows.
[[nodiscard]] Reordering ShiftByOne(const std::vector<RowRange>& ranges, bool up, std::size_t rows);

} // namespace tessaryn
