#include "databasewindow/ListUndo.h"

#include "databasewindow/EntryListModel.h"
#include "databasewindow/ListEdits.h"

#include <QAction>
#include <QWidget>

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
            [this, changed](const QModelIndex&, int first, int) {
                changed();
                if (firstInserted_ < 0) {
                    firstInserted_ = first;
                }
            });
    connect(&list_, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&list_, &QAbstractItemModel::modelReset, this, changed);
    connect(&list_, &QAbstractItemModel::dataChanged, this, changed);
}

template <typename Step> void ListUndo::Apply(Step step) {
    applying_ = true;
    firstInserted_ = -1;
    step();
    applying_ = false;
}

void ListUndo::Push(QUndoCommand* command) {
    if (!allowed_()) {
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

void ListUndo::Clear() {
    Push(new ReplaceList(list_, ChunkedEntries(), QStringLiteral("Clear")));
}

void ListUndo::Replace(ChunkedEntries entries) {
    Push(new ReplaceList(list_, std::move(entries), QStringLiteral("Restore")));
}

void ListUndo::Undo() {
    if (!allowed_() || !stack_.canUndo()) {
        return;
    }
    Apply([this] { stack_.undo(); });
    writeSide_(sides_[static_cast<std::size_t>(stack_.index())].first);
    if (firstInserted_ >= 0) {
        emit RowRestored(firstInserted_);
    }
}

void ListUndo::Redo() {
    if (!allowed_() || !stack_.canRedo()) {
        return;
    }
    Apply([this] { stack_.redo(); });
    writeSide_(sides_[static_cast<std::size_t>(stack_.index() - 1)].second);
    if (firstInserted_ >= 0) {
        emit RowRestored(firstInserted_);
    }
}

void ListUndo::MarkClean() {
    changedOutside_ = false;
    stack_.setClean();
}

void ListUndo::Reset() {
    stack_.clear();
    sides_.clear();
    MarkClean();
}

} // namespace tessaryn
