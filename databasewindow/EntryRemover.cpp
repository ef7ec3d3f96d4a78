#include "databasewindow/EntryRemover.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>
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
    // A held key repeats its presses without a release between them; the release ends the run.
    view_.installEventFilter(this);
}

bool EntryRemover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_ && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat()) {
            ++run_;
        }
    }
    return false;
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
    const int before = model.rowCount();
    if (removal_) {
        removal_(row, run_);
    } else {
        model.removeRow(row);
    }
    const int count = model.rowCount();
    if (count == before || count == 0) {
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
    // The row's own action first, where the pointer opened the menu.
    QMenu menu(&view_);
    menu.addAction(remove_);
    if (!menuActions_.isEmpty()) {
        menu.addSeparator();
        menu.addActions(menuActions_);
    }
    // A removal from the menu is a step of its own, never part of a run of Deletes.
    ++run_;
    menu.exec(view_.viewport()->mapToGlobal(position));
    ++run_;
    // The shortcut must keep working after a menu that showed the action disabled.
    remove_->setEnabled(true);
}

} // namespace tessaryn
