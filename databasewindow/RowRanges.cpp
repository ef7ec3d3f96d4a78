#include "databasewindow/RowRanges.h"

#include <QItemSelectionModel>

#include <algorithm>

namespace tessaryn {

RowMove RowMove::Inverse() const {
    if (to > first) {
        return RowMove{to - count, count, first};
    }
    return RowMove{to, count, first + count};
}

std::vector<RowRange> SelectedRanges(const QItemSelectionModel& selection) {
    std::vector<RowRange> ranges;
    for (const QItemSelectionRange& range : selection.selection()) {
        if (range.isValid() && !range.parent().isValid()) {
            ranges.push_back(RowRange{static_cast<std::size_t>(range.top()),
                                      static_cast<std::size_t>(range.bottom() - range.top() + 1)});
        }
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const RowRange& a, const RowRange& b) { return a.first < b.first; });
    std::vector<RowRange> merged;
    for (const RowRange& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().first + merged.back().count) {
            RowRange& last = merged.back();
            last.count = std::max(last.first + last.count, range.first + range.count) - last.first;
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

std::size_t RowsIn(const std::vector<RowRange>& ranges) {
    std::size_t rows = 0;
    for (const RowRange& range : ranges) {
        rows += range.count;
    }
    return rows;
}

// The ranges above `to` go, the last first, to just before it, each above the one moved
// before it; those below it come up, in order, after them. A range that `to` falls inside is
// two ranges, one each side.
Reordering GatherBefore(const std::vector<RowRange>& ranges, std::size_t to) {
    std::vector<RowRange> above;
    std::vector<RowRange> below;
    for (const RowRange& range : ranges) {
        if (range.first + range.count <= to) {
            above.push_back(range);
        } else if (range.first >= to) {
            below.push_back(range);
        } else {
            above.push_back(RowRange{range.first, to - range.first});
            below.push_back(RowRange{to, range.first + range.count - to});
        }
    }
    Reordering result;
    std::size_t top = to;
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        if (it->first + it->count != top) {
            result.moves.push_back(RowMove{it->first, it->count, top});
        }
        top -= it->count;
    }
    std::size_t next = to;
    for (const RowRange& range : below) {
        if (range.first != next) {
            result.moves.push_back(RowMove{range.first, range.count, next});
        }
        next += range.count;
    }
    const std::size_t rows = RowsIn(ranges);
    if (rows > 0) {
        result.placed.push_back(RowRange{top, rows});
    }
    return result;
}

// Moving a range up by one is moving the row above it to below it, so each step moves one row,
// whatever the size of the range.
Reordering ShiftByOne(const std::vector<RowRange>& ranges, bool up, std::size_t rows) {
    Reordering result;
    if (ranges.empty() || (up && ranges.front().first == 0) ||
        (!up && ranges.back().first + ranges.back().count >= rows)) {
        result.placed = ranges;
        return result;
    }
    for (const RowRange& range : ranges) {
        if (up) {
            result.moves.push_back(RowMove{range.first - 1, 1, range.first + range.count});
            result.placed.push_back(RowRange{range.first - 1, range.count});
        } else {
            result.moves.push_back(RowMove{range.first + range.count, 1, range.first});
            result.placed.push_back(RowRange{range.first + 1, range.count});
        }
    }
    return result;
}

} // namespace tessaryn
