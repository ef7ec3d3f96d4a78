#pragma once

#include <QObject>

#include <functional>

class QAbstractItemView;
class QAction;
class QPoint;

namespace tessaryn {

// Delete on the list, and "Remove from List" in the list's context menu, remove the selected
// entry. The selection moves to the entry that took its place, or to the new last one, so Delete
// pressed again and again removes a run of entries. Only the list changes; the file changes at
// the next save. The view's model must implement removeRows.
class EntryRemover final : public QObject {
    Q_OBJECT

public:
    explicit EntryRemover(QAbstractItemView& view);

    // While this answers false (a load or a save is running) nothing is removed.
    void SetAllowed(std::function<bool()> allowed) { allowed_ = std::move(allowed); }

    [[nodiscard]] QAction* RemoveAction() const { return remove_; }
    void RemoveSelected();

private:
    void ShowContextMenu(const QPoint& position);
    [[nodiscard]] int SelectedRow() const;

    QAbstractItemView& view_;
    QAction* remove_;
    std::function<bool()> allowed_ = [] { return true; };
};

} // namespace tessaryn
