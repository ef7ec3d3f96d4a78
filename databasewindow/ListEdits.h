#pragma once

#include "core/EntryChunks.h"
#include "core/HeldEntries.h"
#include "databasewindow/RowRanges.h"

#include <QUndoCommand>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessaryn {

class EntryListModel;

// The edits of the database window's list, each one step that can be undone and redone. They
// change the list only; no database is ever written by them.

// A step that keeps many entries while they are out of the list: above the place's size they
// wait in a file of their own, and the step asks for them back before it is undone or redone.
class HoldsEntries {
public:
    // What the step keeps now; none where it keeps nothing.
    [[nodiscard]] virtual HeldEntries* Held() = 0;

protected:
    HoldsEntries() = default;
    ~HoldsEntries() = default;
};

// One entry removed, or a run of them: a held Delete removes entry after entry, and undoing it
// puts the whole run back at once. Removals of one run carry the same run number.
class RemoveEntries final : public QUndoCommand {
public:
    RemoveEntries(EntryListModel& list, std::size_t row, unsigned run);

    void redo() override;
    void undo() override;
    [[nodiscard]] int id() const override { return kId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    static constexpr int kId = 1;

    EntryListModel& list_;
    unsigned run_;
    std::size_t firstRow_;
    // Each removal in order: the row it removed and the entry that stood there.
    std::vector<std::pair<std::size_t, std::string>> removed_;
};

// Entries appended at the end: Add file and a drop.
class AppendEntries final : public QUndoCommand {
public:
    AppendEntries(EntryListModel& list, std::vector<std::string> entries);

    void redo() override;
    void undo() override;

private:
    EntryListModel& list_;
    std::vector<std::string> entries_;
};

// The selected rows removed, as ranges: each range leaves the list in one piece and comes back
// in one piece, its entries moved, never copied one by one, however many rows it holds.
class RemoveRanges final : public QUndoCommand, public HoldsEntries {
public:
    // The ranges in list order, none touching another.
    RemoveRanges(EntryListModel& list, std::vector<RowRange> ranges, const SpillPlace& place);

    void redo() override;
    void undo() override;
    [[nodiscard]] HeldEntries* Held() override { return removed_.get(); }

private:
    EntryListModel& list_;
    std::vector<RowRange> ranges_;
    const SpillPlace& place_;
    // One part for each range, in list order, while they are out of the list.
    std::unique_ptr<HeldEntries> removed_;
};

// Entries put in before a row: files dropped onto the list where they were dropped.
class InsertEntries final : public QUndoCommand {
public:
    InsertEntries(EntryListModel& list, std::size_t row, const std::vector<std::string>& entries);
    InsertEntries(EntryListModel& list, std::size_t row, ChunkedEntries&& entries);

    void redo() override;
    void undo() override;

private:
    EntryListModel& list_;
    std::size_t row_;
    std::size_t count_;
    ChunkedEntries held_; // the entries while they are not in the list
};

// Rows moved to another place in the list: a drag, or the selection moved a row up or down.
class MoveEntries final : public QUndoCommand {
public:
    MoveEntries(EntryListModel& list, std::vector<RowMove> moves);

    void redo() override;
    void undo() override;

private:
    void Apply(const RowMove& move);

    EntryListModel& list_;
    std::vector<RowMove> moves_;
};

// The whole list exchanged for another: emptied by Clear Database, or replaced by recovered
// edits. The list that is not shown is held here, moved rather than copied.
class ReplaceList final : public QUndoCommand, public HoldsEntries {
public:
    ReplaceList(EntryListModel& list, ChunkedEntries other, const QString& text,
                const SpillPlace& place);

    void redo() override { Swap(); }
    void undo() override { Swap(); }
    [[nodiscard]] HeldEntries* Held() override { return other_.get(); }

private:
    void Swap();

    EntryListModel& list_;
    const SpillPlace& place_;
    std::unique_ptr<HeldEntries> other_; // one part: the list not shown
};

} // namespace tessaryn
