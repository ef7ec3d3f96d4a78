#include "databasewindow/ListEdits.h"

#include "databasewindow/EntryListModel.h"

namespace tessaryn {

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

ReplaceList::ReplaceList(EntryListModel& list, ChunkedEntries other, const QString& text)
    : QUndoCommand(text), list_(list), other_(std::move(other)) {}

void ReplaceList::Swap() {
    other_ = list_.ReplaceEntries(std::move(other_));
}

} // namespace tessaryn
