#include "databasewindow/ListUndo.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListEdits.h"

#include <QAction>
#include <QWidget>

#include <algorithm>

namespace tessaryn {

ListUndo::ListUndo(EntryListModel& list, QWidget& window)
    : QObject(&window), list_(list), undo_(new QAction(QStringLiteral("Undo"), &window)),
      redo_(new QAction(QStringLiteral("Redo"), &window)) {
    undo_->setObjectName(QStringLiteral("undoEdit"));
    redo_->setObjectName(QStringLiteral("redoEdit"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    for (QAction* action : {undo_, redo_}) {
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(false);
        window.addAction(action);
    }
    connect(undo_, &QAction::triggered, this, &ListUndo::Undo);
    connect(redo_, &QAction::triggered, this, &ListUndo::Redo);
    connect(&stack_, &QUndoStack::canUndoChanged, undo_, &QAction::setEnabled);
    connect(&stack_, &QUndoStack::canRedoChanged, redo_, &QAction::setEnabled);

    const auto changed = [this] {
        if (!applying_) {
            changedOutside_ = true;
        }
    };
    connect(&list_, &QAbstractItemModel::rowsInserted, this,
            [this, changed](const QModelIndex&, int first, int last) {
                changed();
                if (applying_) {
                    RowsInserted(static_cast<std::size_t>(first),
                                 static_cast<std::size_t>(last - first + 1));
                }
            });
    connect(&list_, &QAbstractItemModel::rowsRemoved, this,
            [this, changed](const QModelIndex&, int first, int last) {
                changed();
                if (applying_) {
                    RowsRemoved(static_cast<std::size_t>(first),
                                static_cast<std::size_t>(last - first + 1));
                }
            });
    connect(&list_, &QAbstractItemModel::modelReset, this, changed);
    connect(&list_, &QAbstractItemModel::dataChanged, this, changed);
}

template <typename Step> void ListUndo::Apply(Step step) {
    applying_ = true;
    inserted_.clear();
    step();
    applying_ = false;
}

// A step may take rows out and put them in several times (a move); the rows it put in are
// followed through the later ones.
void ListUndo::RowsInserted(std::size_t first, std::size_t count) {
    for (RowRange& range : inserted_) {
        if (range.first >= first) {
            range.first += count;
        } else if (range.first + range.count > first) {
            // Put inside a range put in before: that range now holds these rows too.
            range.count += count;
            return;
        }
    }
    inserted_.push_back(RowRange{first, count});
    std::sort(inserted_.begin(), inserted_.end(),
              [](const RowRange& a, const RowRange& b) { return a.first < b.first; });
}

void ListUndo::RowsRemoved(std::size_t first, std::size_t count) {
    const std::size_t end = first + count;
    std::vector<RowRange> kept;
    for (const RowRange& range : inserted_) {
        const std::size_t rangeEnd = range.first + range.count;
        // What stays of the range above the removed rows, and below them (moved up).
        const std::size_t above = range.first < first ? std::min(rangeEnd, first) - range.first : 0;
        const std::size_t below = rangeEnd > end ? rangeEnd - std::max(range.first, end) : 0;
        if (above + below > 0) {
            const std::size_t start = above > 0 ? range.first : std::max(range.first, end) - count;
            kept.push_back(RowRange{start, above + below});
        }
    }
    inserted_ = std::move(kept);
}

void ListUndo::TellRestored() {
    if (!inserted_.empty()) {
        emit RowsRestored(inserted_);
    }
}

void ListUndo::Push(QUndoCommand* command) {
    if (!allowed_() || pending_) {
        delete command;
        return;
    }
    const bool before = readSide_();
    const int at = stack_.index();
    Apply([&] { stack_.push(command); });
    // A step merged into the one before it keeps that one's state before.
    const int steps = stack_.index();
    const bool merged = steps == at;
    sides_.resize(static_cast<std::size_t>(steps), {before, before});
    auto& side = sides_[static_cast<std::size_t>(steps - 1)];
    side = {merged ? side.first : before, readSide_()};
}

void ListUndo::Remove(std::size_t row, unsigned run) {
    if (row < list_.Count()) {
        Push(new RemoveEntries(list_, row, run));
    }
}

void ListUndo::Append(std::vector<std::string> entries) {
    if (!entries.empty()) {
        Push(new AppendEntries(list_, std::move(entries)));
    }
}

void ListUndo::RemoveRows(std::vector<RowRange> ranges) {
    if (!ranges.empty()) {
        Push(new RemoveRanges(list_, std::move(ranges), place_));
    }
}

void ListUndo::Insert(std::size_t row, const std::vector<std::string>& entries) {
    if (!entries.empty()) {
        Push(new InsertEntries(list_, row, entries));
    }
}

void ListUndo::Insert(std::size_t row, ChunkedEntries entries) {
    if (entries.Count() > 0) {
        Push(new InsertEntries(list_, row, std::move(entries)));
    }
}

void ListUndo::Move(std::vector<RowMove> moves) {
    if (!moves.empty()) {
        Push(new MoveEntries(list_, std::move(moves)));
    }
}

void ListUndo::Clear() {
    Push(new ReplaceList(list_, ChunkedEntries(), QStringLiteral("Clear"), place_));
}

void ListUndo::Replace(ChunkedEntries entries) {
    Push(new ReplaceList(list_, std::move(entries), QStringLiteral("Restore"), place_));
}

void ListUndo::Undo() {
    if (allowed_() && !pending_ && stack_.canUndo()) {
        UndoOrRedo(Direction::Undo);
    }
}

void ListUndo::Redo() {
    if (allowed_() && !pending_ && stack_.canRedo()) {
        UndoOrRedo(Direction::Redo);
    }
}

HeldEntries* ListUndo::HeldBy(int step) const {
    // The stack gives its steps as const; a step that holds entries hands them over when applied.
    auto* holds = dynamic_cast<HoldsEntries*>(const_cast<QUndoCommand*>(stack_.command(step)));
    return holds != nullptr ? holds->Held() : nullptr;
}

void ListUndo::UndoOrRedo(Direction direction) {
    HeldEntries* held = HeldBy(direction == Direction::Undo ? stack_.index() - 1 : stack_.index());
    if (held != nullptr && held->Writing()) {
        held->StopWriting(); // still in memory, unless the write had just ended
    }
    if (held == nullptr || !held->InFile()) {
        ApplyStep(direction);
        return;
    }
    pending_.emplace(ReadBack{direction, held, ListUse::Hold(list_.Use(), ListUse::Kind::Undo)});
    // Told from the reading thread; heard here, between the window's events.
    held->StartReadingBack([this] {
        QMetaObject::invokeMethod(this, &ListUndo::ReadBackEnded, Qt::QueuedConnection);
    });
}

void ListUndo::ReadBackEnded() {
    if (pending_ && !pending_->held->ReadingBack()) {
        FinishReadBack();
    }
}

void ListUndo::FinishReadBack() {
    if (!pending_) {
        return;
    }
    pending_->held->WaitForWrite(); // the reading thread, where it still runs
    const Direction direction = pending_->direction;
    const bool lost = pending_->held->ReadFailed();
    pending_.reset(); // lets go of the list, which the step now changes
    if (lost) {
        // Half the entries put back would be a list nobody made. The list stays as it is, and
        // so do the steps around the lost one, which no longer fit it: every step goes, and the
        // list counts as changed, so that a close still keeps it.
        changedOutside_ = changedOutside_ || !stack_.isClean();
        stack_.clear();
        sides_.clear();
        emit ReadBackFailed();
        return;
    }
    ApplyStep(direction);
}

void ListUndo::ApplyStep(Direction direction) {
    if (direction == Direction::Undo) {
        Apply([this] { stack_.undo(); });
        writeSide_(sides_[static_cast<std::size_t>(stack_.index())].first);
    } else {
        Apply([this] { stack_.redo(); });
        writeSide_(sides_[static_cast<std::size_t>(stack_.index() - 1)].second);
    }
    TellRestored();
}

void ListUndo::WaitForWrites() {
    for (int step = 0; step < stack_.count(); ++step) {
        if (HeldEntries* held = HeldBy(step)) {
            held->WaitForWrite();
        }
    }
}

std::size_t ListUndo::StepsInFiles() const {
    std::size_t steps = 0;
    for (int step = 0; step < stack_.count(); ++step) {
        const HeldEntries* held = HeldBy(step);
        if (held != nullptr && held->InFile()) {
            ++steps;
        }
    }
    return steps;
}

void ListUndo::MarkClean() {
    changedOutside_ = false;
    stack_.setClean();
}

void ListUndo::Reset() {
    pending_.reset(); // its step goes with the others
    stack_.clear();
    sides_.clear();
    MarkClean();
}

} // namespace tessaryn
