#pragma once

#include "core/EntryChunks.h"
#include "core/HeldEntries.h"
#include "databasewindow/ListUse.h"
#include "databasewindow/RowRanges.h"

#include <QObject>
#include <QUndoStack>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QWidget;

namespace tessaryn {

class EntryListModel;
class HeldEntries;

// Every edit of the list as a step that Ctrl+Z undoes and Ctrl+Shift+Z redoes, and whether the
// list still is what was last loaded or saved ("clean"). Undo and redo change the list only,
// never a database. A change made to the list other than through here (a load, the list emptied)
// counts as unclean until the next MarkClean: the owner marks the list clean when a load or a
// save has ended, and Reset()s when another database takes the list's place.
// A step that keeps more entries than the spill place's size keeps them in a file of its own
// (HeldEntries), so that a Clear Database or a large removal gives its memory back. Undoing or
// redoing such a step first reads them back on a thread beside the window, then applies the
// step as it would have at once; the list is held meanwhile (ListUse::Kind::Undo), so nothing
// else changes it, and a command that needs the whole list calls FinishReadBack(), as it waits
// for a load.
class ListUndo final : public QObject {
    Q_OBJECT

public:
    // The Undo and Redo actions are the window's: their keys work wherever the focus is in it,
    // except in a text field, which keeps Ctrl+Z for its own text.
    ListUndo(EntryListModel& list, QWidget& window);

    // While this answers false (a load or a save is running) neither edits nor undo nor redo
    // change the list.
    void SetAllowed(std::function<bool()> allowed) { allowed_ = std::move(allowed); }
    [[nodiscard]] bool Allowed() const { return allowed_(); }

    // What a step changes beside the rows, read after each step and put back with it.
    void SetSideState(std::function<bool()> read, std::function<void(bool)> write) {
        readSide_ = std::move(read);
        writeSide_ = std::move(write);
    }

    [[nodiscard]] QAction* UndoAction() const { return undo_; }
    [[nodiscard]] QAction* RedoAction() const { return redo_; }

    // The edits. A removal carries the run it belongs to: removals of one run are one step.
    void Remove(std::size_t row, unsigned run);
    void Append(std::vector<std::string> entries);
    // The selected rows, however many, removed as one step.
    void RemoveRows(std::vector<RowRange> ranges);
    // Entries put before the row `row`, as one step.
    void Insert(std::size_t row, const std::vector<std::string>& entries);
    void Insert(std::size_t row, ChunkedEntries entries);
    // Rows moved to other places, as one step; the file changes at the next save.
    void Move(std::vector<RowMove> moves);
    void Clear();
    // The list replaced by these entries, as one step (the edits recovered after a close).
    void Replace(ChunkedEntries entries);

    void Undo();
    void Redo();

    // Where large steps keep their entries; an empty folder keeps every step in memory.
    void SetSpillFolder(std::string folder) { place_.folder = std::move(folder); }
    // The size above which a step's entries go to its file.
    void SetSpillAbove(std::size_t bytes) { place_.above = bytes; }
    // Waits for what an undo or a redo waits to read back, and applies it.
    void FinishReadBack();
    [[nodiscard]] bool ReadingBack() const { return pending_.has_value(); }
    // Returns once every step's entries that are being written to a file are there, or (where
    // writing failed) in memory still.
    void WaitForWrites();
    // How many steps keep their entries in a file now.
    [[nodiscard]] std::size_t StepsInFiles() const;

    [[nodiscard]] bool IsClean() const { return !changedOutside_ && stack_.isClean(); }
    void MarkClean();
    // Forgets every step: the list now holds another database.
    void Reset();

signals:
    // An undo or a redo put entries back; they are in these rows now, in list order.
    void RowsRestored(const std::vector<tessaryn::RowRange>& rows);
    // The entries an undo or a redo was to put back could not be read back from their file:
    // the step was not applied, the list is as it was, and no step is left to undo.
    void ReadBackFailed();

private:
    void Push(QUndoCommand* command);
    void RowsInserted(std::size_t first, std::size_t count);
    void RowsRemoved(std::size_t first, std::size_t count);
    void TellRestored();
    template <typename Step> void Apply(Step step);
    enum class Direction { Undo, Redo };
    // The step an undo or a redo would apply next, where it keeps entries of its own.
    [[nodiscard]] HeldEntries* HeldBy(int step) const;
    // Undoes or redoes now, or first reads the step's entries back from their file.
    void UndoOrRedo(Direction direction);
    void ApplyStep(Direction direction);
    void ReadBackEnded();

    EntryListModel& list_;
    QUndoStack stack_;
    QAction* undo_;
    QAction* redo_;
    std::function<bool()> allowed_ = [] { return true; };
    std::function<bool()> readSide_ = [] { return false; };
    std::function<void(bool)> writeSide_ = [](bool) {};
    // For each step on the stack, the side state before it and after it.
    std::vector<std::pair<bool, bool>> sides_;
    bool applying_ = false;
    bool changedOutside_ = false;
    // The rows the step being applied put in, where they are after it.
    std::vector<RowRange> inserted_;
    SpillPlace place_;
    // An undo or a redo whose step's entries are being read back, and the hold on the list.
    struct ReadBack {
        Direction direction;
        HeldEntries* held;
        ListUse::Hold hold;
    };
    std::optional<ReadBack> pending_;
};

} // namespace tessaryn
