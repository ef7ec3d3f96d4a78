#include "databasewindow/EntryListModel.h"

#include "platform/EntryText.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tessaryn {

namespace {

// A row shows one line; an entry of hundreds of megabytes (a binary file opened as a database)
// took seconds and gigabytes to turn into text and measure at every paint, so a row shows only
// the start of it. No path is longer than this, so every real entry still shows whole.
constexpr std::size_t kShownBytes = 4096;

std::string_view ShownPart(std::string_view entry) {
    if (entry.size() <= kShownBytes) {
        return entry;
    }
    // Cut before a UTF-8 sequence, not inside one, so the start still reads as UTF-8.
    std::size_t cut = kShownBytes;
    while (cut > kShownBytes - 4 && (static_cast<unsigned char>(entry[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return entry.substr(0, cut);
}

} // namespace

EntryListModel::EntryListModel(QObject* parent) : QAbstractListModel(parent) {}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    // A view counts rows in int; beyond that the rows exist but cannot be shown.
    return static_cast<int>(
        std::min<std::size_t>(entries_.Count(), std::numeric_limits<int>::max()));
}

// The view's layout asks for every row's index; the inherited check calls rowCount and
// columnCount through the vtable each time, which over a million rows shows in the first paint.
QModelIndex EntryListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0 || parent.isValid() ||
        static_cast<std::size_t>(row) >= entries_.Count()) {
        return {};
    }
    return createIndex(row, 0);
}

// A row is elided to the list's width; its tooltip and its description for a screen reader
// give the whole entry, as far as a row shows any.
QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole &&
         role != Qt::AccessibleDescriptionRole)) {
        return {};
    }
    const std::string_view entry = EntryAt(static_cast<std::size_t>(index.row()));
    if (role == Qt::AccessibleDescriptionRole && missing_ && missing_(entry)) {
        // What the dimmed colour says to the eye.
        return QStringLiteral("File not found: ") + ShownText(entry);
    }
    return ShownText(entry);
}

QString EntryListModel::ShownText(std::string_view entry) {
    const std::string_view shown = ShownPart(entry);
    QString text = DisplayText(shown);
    if (shown.size() < entry.size()) {
        text += QChar(0x2026); // an ellipsis: there is more than the row shows
    }
    return text;
}

bool EntryListModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count < 1 || row > rowCount() - count) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    Changed().RemoveRange(static_cast<std::size_t>(row), static_cast<std::size_t>(count));
    endRemoveRows();
    return true;
}

void EntryListModel::RemoveAt(std::size_t index) {
    removeRows(static_cast<int>(index), 1);
}

void EntryListModel::InsertAt(std::size_t row, std::string_view entry) {
    const std::size_t at = std::min(row, entries_.Count());
    beginInsertRows(QModelIndex(), static_cast<int>(at), static_cast<int>(at));
    Changed().InsertAt(at, entry);
    endInsertRows();
}

ChunkedEntries EntryListModel::RemoveRange(std::size_t first, std::size_t count) {
    if (first >= entries_.Count() || count == 0) {
        return {};
    }
    count = std::min(count, entries_.Count() - first);
    beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(first + count - 1));
    ChunkedEntries taken = Changed().Extract(first, count);
    endRemoveRows();
    return taken;
}

void EntryListModel::InsertRange(std::size_t row, ChunkedEntries&& entries) {
    if (entries.Count() == 0) {
        return;
    }
    const std::size_t at = std::min(row, entries_.Count());
    beginInsertRows(QModelIndex(), static_cast<int>(at),
                    static_cast<int>(at + entries.Count() - 1));
    Changed().Splice(at, std::move(entries));
    endInsertRows();
}

ChunkedEntries EntryListModel::ReplaceEntries(ChunkedEntries&& entries) {
    beginResetModel();
    ChunkedEntries held = std::exchange(Changed(), std::move(entries));
    endResetModel();
    return held;
}

void EntryListModel::AppendEntries(const std::vector<std::string>& entries) {
    if (entries.empty()) {
        return;
    }
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(entries.size()) - 1);
    ChunkedEntries& list = Changed();
    for (const std::string& entry : entries) {
        list.Append(entry);
    }
    endInsertRows();
}

std::string_view EntryListModel::EntryAt(std::size_t index) const {
    return entries_.EntryAt(index);
}

void EntryListModel::Append(std::string_view entry) {
    if (appending_) {
        Changed().Append(entry); // inside the reset that BeginAppending announced
        return;
    }
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    Changed().Append(entry);
    endInsertRows();
}

// A load announces itself as one reset: a million single insertions would each reach the view.
void EntryListModel::BeginAppending() {
    beginResetModel();
    appending_ = true;
}

void EntryListModel::EndAppending() {
    appending_ = false;
    endResetModel();
}

ChunkedEntries& EntryListModel::Changed(ListUse::Changer changer) {
    use_.CheckChange(changer);
    return entries_;
}

// The room for the chunk is made first, beside the list, so that running out of memory changes
// neither the list nor its rows; the list itself changes only once the insertion is announced,
// which stops a search reading it.
void EntryListModel::AppendChunk(EntryChunk&& chunk) {
    const std::size_t first = entries_.Count();
    const std::size_t added = chunk.Count();
    constexpr std::size_t kShownRows = std::numeric_limits<int>::max();
    ChunkedEntries::Room room = entries_.RoomForChunk(added);
    if (added == 0 || appending_ || first >= kShownRows) {
        Changed(ListUse::Changer::Load).AppendChunk(std::move(chunk), std::move(room));
        return;
    }
    const std::size_t last = std::min(first + added, kShownRows) - 1;
    beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
    Changed(ListUse::Changer::Load).AppendChunk(std::move(chunk), std::move(room));
    endInsertRows();
}

void EntryListModel::Clear() {
    beginResetModel();
    Changed().Clear();
    endResetModel();
}

} // namespace tessaryn
