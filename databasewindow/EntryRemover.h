#pragma once

#include "databasewindow/RowRanges.h"

#include <QObject>

#include <functional>
#include <vector>

class QAbstractItemView;
class QAction;

namespace tessaryn {

// Delete on the list, and "Remove from List" in the list's context menu, remove the selected
// entries. The selection moves to the entry that took the place of the first of them, or to the
// new last one, so Delete pressed again and again removes a run of entries. Only the list
// changes; the file changes at the next save. Without a removal of its own, the view's model's
// removeRows does the work.
class EntryRemover final : public QObject {
    Q_OBJECT

public:
    // Removes the rows; `run` is the same for every removal while Delete is held down, and new
    // for each press after a release and for each use of the menu.
    using Removal = std::function<void(const std::vector<RowRange>& rows, unsigned run)>;

    explicit EntryRemover(QAbstractItemView& view);

    // While this answers false (a load or a save is running) nothing is removed.
    void SetAllowed(std::function<bool()> allowed) { allowed_ = std::move(allowed); }
    [[nodiscard]] bool Allowed() const { return allowed_(); }
    void SetRemoval(Removal removal) { removal_ = std::move(removal); }

    [[nodiscard]] QAction* RemoveAction() const { return remove_; }
    void RemoveSelected();
    // The next removal starts a step of its own (a menu was opened, or has closed).
    void NewRun() { ++run_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView& view_;
    QAction* remove_;
    std::function<bool()> allowed_ = [] { return true; };
    Removal removal_;
    unsigned run_ = 0;
};

} // namespace tessaryn
