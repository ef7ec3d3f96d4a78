#include "databasewindow/ListEdits.h"

#include "databasewindow/EntryListModel.h"

namespace tessaryn {

namespace {

HeldEntries::Parts OnePart(ChunkedEntries entries) {
    HeldEntries::Parts parts;
    parts.push_back(std::move(entries));
    return parts;
}

} // namespace

RemoveEntries::RemoveEntries(EntryListModel& list, std::size_t row, unsigned run)
    : QUndoCommand(QStringLiteral("Remove")), list_(list), run_(run), firstRow_(row) {}

// The first time it reads the entry it removes; a redo removes the same rows again in order.
void RemoveEntries::redo() {
    if (removed_.empty()) {
        removed_.emplace_back(firstRow_, std::string(list_.EntryAt(firstRow_)));
        list_.RemoveAt(firstRow_);
        return;
    }
    for (const auto& [row, entry] : removed_) {
        list_.RemoveAt(row);
    }
}

void RemoveEntries::undo() {
    for (auto it = removed_.rbegin(); it != removed_.rend(); ++it) {
        list_.InsertAt(it->first, it->second);
    }
}

bool RemoveEntries::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const RemoveEntries*>(other);
    if (next->run_ != run_) {
        return false;
    }
    removed_.insert(removed_.end(), next->removed_.begin(), next->removed_.end());
    return true;
}

AppendEntries::AppendEntries(EntryListModel& list, std::vector<std::string> entries)
    : QUndoCommand(QStringLiteral("Add")), list_(list), entries_(std::move(entries)) {}

void AppendEntries::redo() {
    list_.AppendEntries(entries_);
}

void AppendEntries::undo() {
    const int count = static_cast<int>(entries_.size());
    list_.removeRows(list_.rowCount() - count, count);
}

RemoveRanges::RemoveRanges(EntryListModel& list, std::vector<RowRange> ranges,
                           const SpillPlace& place)
    : QUndoCommand(QStringLiteral("Remove")), list_(list), ranges_(std::move(ranges)),
      place_(place) {}

// From the last range to the first, so that each range's rows are still where they were.
void RemoveRanges::redo() {
    HeldEntries::Parts removed(ranges_.size());
    for (std::size_t each = ranges_.size(); each-- > 0;) {
        removed[each] = list_.RemoveRange(ranges_[each].first, ranges_[each].count);
    }
    removed_ = std::make_unique<HeldEntries>(std::move(removed), place_);
}

void RemoveRanges::undo() {
    HeldEntries::Parts removed = removed_->Take();
    removed_.reset();
    for (std::size_t each = 0; each < ranges_.size() && each < removed.size(); ++each) {
        list_.InsertRange(ranges_[each].first, std::move(removed[each]));
    }
}

InsertEntries::InsertEntries(EntryListModel& list, std::size_t row,
                             const std::vector<std::string>& entries)
    : QUndoCommand(QStringLiteral("Add")), list_(list), row_(row), count_(entries.size()) {
    for (const std::string& entry : entries) {
        held_.Append(entry);
    }
}

InsertEntries::InsertEntries(EntryListModel& list, std::size_t row, ChunkedEntries&& entries)
    : QUndoCommand(QStringLiteral("Add")), list_(list), row_(row), count_(entries.Count()),
      held_(std::move(entries)) {}

void InsertEntries::redo() {
    list_.InsertRange(row_, std::move(held_));
}

void InsertEntries::undo() {
    held_ = list_.RemoveRange(row_, count_);
}

MoveEntries::MoveEntries(EntryListModel& list, std::vector<RowMove> moves)
    : QUndoCommand(QStringLiteral("Move")), list_(list), moves_(std::move(moves)) {}

// A move is the rows taken out and put in again: the views and the placeholder's record see a
// removal and an insertion, which they already follow, and the selection is not tracked row by
// row through a reordering.
void MoveEntries::Apply(const RowMove& move) {
    ChunkedEntries block = list_.RemoveRange(move.first, move.count);
    list_.InsertRange(move.to > move.first ? move.to - move.count : move.to, std::move(block));
}

void MoveEntries::redo() {
    for (const RowMove& move : moves_) {
        Apply(move);
    }
}

void MoveEntries::undo() {
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
        Apply(it->Inverse());
    }
}

ReplaceList::ReplaceList(EntryListModel& list, ChunkedEntries other, const QString& text,
                         const SpillPlace& place)
    : QUndoCommand(text), list_(list), place_(place),
      other_(std::make_unique<HeldEntries>(OnePart(std::move(other)), place)) {}

void ReplaceList::Swap() {
    HeldEntries::Parts shown = other_->Take();
    other_.reset(); // the file it may have had goes before another is made
    ChunkedEntries hidden = list_.ReplaceEntries(std::move(shown.front()));
    other_ = std::make_unique<HeldEntries>(OnePart(std::move(hidden)), place_);
}

} // namespace tessaryn
