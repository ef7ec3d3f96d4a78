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
// the next save. Without a removal of its own, the view's model's removeRows does the work.
class EntryRemover final : public QObject {
    Q_OBJECT

public:
    // Removes the row; `run` is the same for every removal while Delete is held down, and new
    // for each press after a release and for each use of the menu.
    using Removal = std::function<void(int row, unsigned run)>;

    explicit EntryRemover(QAbstractItemView& view);

    // While this answers false (a load or a save is running) nothing is removed.
    void SetAllowed(std::function<bool()> allowed) { allowed_ = std::move(allowed); }
    void SetRemoval(Removal removal) { removal_ = std::move(removal); }
    // Shown below "Remove from List" in the context menu, in this order.
    void AddMenuActions(const QList<QAction*>& actions) { menuActions_ += actions; }

    [[nodiscard]] QAction* RemoveAction() const { return remove_; }
    void RemoveSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowContextMenu(const QPoint& position);
    [[nodiscard]] int SelectedRow() const;

    QAbstractItemView& view_;
    QAction* remove_;
    QList<QAction*> menuActions_;
    std::function<bool()> allowed_ = [] { return true; };
    Removal removal_;
    unsigned run_ = 0;
};

} // namespace tessaryn
