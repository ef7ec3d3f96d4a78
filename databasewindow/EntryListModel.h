#pragma once

#include "core/EntryChunks.h"
#include "core/EntryList.h"
#include "databasewindow/ListUse.h"

#include <QAbstractListModel>

#include <functional>
#include <string>
#include <vector>

namespace tessaryn {

// The database window's entries, held as the bytes the file holds (unscrambled). An entry is
// turned into display text only when its row is shown; the bytes themselves never change.
// Loads, saves and searches hold the list through Use(); every change of the entries is checked
// against their holds, after the views (and with them a running search) have heard of it.
class EntryListModel final : public QAbstractListModel, public EntryList {
    Q_OBJECT

public:
    explicit EntryListModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QModelIndex index(int row, int column,
                                    const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    // Removing rows changes only the list; the file changes at the next save.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void Append(std::string_view entry) override;
    [[nodiscard]] std::size_t Count() const override { return entries_.Count(); }
    [[nodiscard]] std::string_view EntryAt(std::size_t index) const override;
    // The entries from `index` on that lie back to back, at most `most` of them: a search goes
    // through their bytes in one sweep.
    [[nodiscard]] EntryRun RunAt(std::size_t index, std::size_t most) const {
        return entries_.RunAt(index, most);
    }
    void BeginAppending() override;
    void EndAppending() override;

    // A finished piece of a load joins the list whole, announced as one insertion. When memory
    // runs out it throws std::bad_alloc, and the list and its rows stay as they were.
    void AppendChunk(EntryChunk&& chunk);
    void Clear();
    // Several entries at the end as one insertion, so the selection stays where it was.
    void AppendEntries(const std::vector<std::string>& entries);
    void RemoveAt(std::size_t index);
    // Puts an entry back before the one at `row` (at the end when `row` is Count()).
    void InsertAt(std::size_t row, std::string_view entry);
    // The entries of rows [first, first + count) taken out as one removal, their storage handed
    // over rather than copied, so ten million rows leave at once.
    [[nodiscard]] ChunkedEntries RemoveRange(std::size_t first, std::size_t count);
    // Entries put before the one at `row` (at the end when `row` is Count()) as one insertion.
    void InsertRange(std::size_t row, ChunkedEntries&& entries);
    // The whole list swapped for another, announced as one reset; gives back the entries it
    // held, without copying them.
    [[nodiscard]] ChunkedEntries ReplaceEntries(ChunkedEntries&& entries);

    // The text a row shows for an entry: at most its first 4 KiB, decoded.
    [[nodiscard]] static QString ShownText(std::string_view entry);

    // Tells whether an entry's file is known to be gone, which a row's description then says.
    void SetMissingCheck(std::function<bool(std::string_view entry)> missing) {
        missing_ = std::move(missing);
    }

    // Who holds the list. Holding it changes no entry, so a reader holds a const list.
    [[nodiscard]] ListUse& Use() const { return use_; }

private:
    // The entries, for a change about to be made: every change goes through here.
    ChunkedEntries& Changed(ListUse::Changer changer = ListUse::Changer::Window);

    mutable ListUse use_; // declared first: it goes last, once no hold is left
    ChunkedEntries entries_;
    std::function<bool(std::string_view entry)> missing_;
    bool appending_ = false;
};

} // namespace tessaryn
