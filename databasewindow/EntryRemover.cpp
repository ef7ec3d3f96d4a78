/*
 * Removes the selected rows through one action, which both the Delete key and a menu can trigger,
 * then picks a row to select next. The event filter only counts key releases, and that count is
 * passed to the removal callback so it can tell one run from another.
 */
#include "databasewindow/EntryRemover.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>

#include <algorithm>

namespace tessaryn {

EntryRemover::EntryRemover(QAbstractItemView& view)
    : QObject(&view), view_(view), remove_(new QAction(QStringLiteral("Remove from List"), this)) {
    remove_->setObjectName(QStringLiteral("removeFromList"));
    remove_->setShortcut(QKeySequence(Qt::Key_Delete));
    // Delete belongs to the list alone: in the window's other widgets it keeps its own meaning.
    remove_->setShortcutContext(Qt::WidgetShortcut);
    view_.addAction(remove_);
    connect(remove_, &QAction::triggered, this, &EntryRemover::RemoveSelected);
    // A held key repeats its presses without a release between them; the release ends the run.
    view_.installEventFilter(this);
}

bool EntryRemover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_ && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Some platforms send releases between the repeats of a held key, marked as auto-repeat;
        // counting those would split one run into many.
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat()) {
            ++run_;
        }
    }
    return false;
}

void EntryRemover::RemoveSelected() {
    const std::vector<RowRange> rows = SelectedRanges(*view_.selectionModel());
    if (rows.empty() || !allowed_()) {
        return;
    }
    QAbstractItemModel& model = *view_.model();
    const int before = model.rowCount();
    if (removal_) {
        removal_(rows, run_);
    } else {
        // Back to front, so the row numbers still to be used stay valid: with rows 2-3 and 7
        // selected, removing 7 first leaves 2-3 in place.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            model.removeRows(static_cast<int>(it->first), static_cast<int>(it->count));
        }
    }
    const int count = model.rowCount();
    if (count == before || count == 0) {
        return;
    }
    // Removing rows 8 and 9 of 10 leaves 8 rows, so min(8, 7) selects row 7.
    const QModelIndex next =
        model.index(std::min(static_cast<int>(rows.front().first), count - 1), 0);
    view_.selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
    view_.scrollTo(next);
}

} // namespace tessaryn
