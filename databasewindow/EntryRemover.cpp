#include "databasewindow/EntryRemover.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>

namespace tessaryn {

EntryRemover::EntryRemover(QAbstractItemView& view)
    : QObject(&view), view_(view), remove_(new QAction(QStringLiteral("Remove from List"), this)) {
    remove_->setObjectName(QStringLiteral("removeFromList"));
    remove_->setShortcut(QKeySequence(Qt::Key_Delete));
    // Delete belongs to the list alone: in the window's other widgets it keeps its own meaning.
    remove_->setShortcutContext(Qt::WidgetShortcut);
    view_.addAction(remove_);
    connect(remove_, &QAction::triggered, this, &EntryRemover::RemoveSelected);

    view_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&view_, &QWidget::customContextMenuRequested, this, &EntryRemover::ShowContextMenu);
}

int EntryRemover::SelectedRow() const {
    const QModelIndexList selected = view_.selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void EntryRemover::RemoveSelected() {
    const int row = SelectedRow();
    if (row < 0 || !allowed_()) {
        return;
    }
    QAbstractItemModel& model = *view_.model();
    if (!model.removeRow(row)) {
        return;
    }
    const int count = model.rowCount();
    if (count == 0) {
        return;
    }
    const QModelIndex next = model.index(std::min(row, count - 1), 0);
    view_.selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
    view_.scrollTo(next);
}

void EntryRemover::ShowContextMenu(const QPoint& position) {
    // The menu acts on the row under the pointer, as in a file manager; on empty space it acts
    // on the entry already selected.
    const QModelIndex under = view_.indexAt(position);
    if (under.isValid()) {
        view_.selectionModel()->setCurrentIndex(under, QItemSelectionModel::ClearAndSelect);
    }
    remove_->setEnabled(SelectedRow() >= 0 && allowed_());
    QMenu menu(&view_);
    menu.addAction(remove_);
    menu.exec(view_.viewport()->mapToGlobal(position));
    // The shortcut must keep working after a menu that showed the action disabled.
    remove_->setEnabled(true);
}

} // namespace tessaryn
