/*
 * Keeps one count of holds for each kind, and in checked builds ends the program when the list
 * changes or goes against them.
 */
#include "databasewindow/ListUse.h"

#include <QtGlobal>

#include <utility>

namespace tessaryn {

ListUse::Hold::Hold(ListUse& use, Kind kind) : use_(&use), kind_(kind) {
    // The kind is the index, Load 0 to Undo 3, so a fifth kind needs a larger holds_.
    use_->holds_[static_cast<std::size_t>(kind_)].fetch_add(1, std::memory_order_relaxed);
}

// The source is left with a null use_, so its destructor subtracts nothing and the count drops
// once.
ListUse::Hold::Hold(Hold&& other) noexcept
    : use_(std::exchange(other.use_, nullptr)), kind_(other.kind_) {}

ListUse::Hold::~Hold() {
    if (use_ != nullptr) {
        // Release: what the holder did with the list comes before what sees the hold gone.
        use_->holds_[static_cast<std::size_t>(kind_)].fetch_sub(1, std::memory_order_release);
    }
}

ListUse::~ListUse() {
#ifdef TESSARYN_CHECK_LIST_USE
    if (Loading() || Saving() || Searching() || Undoing()) {
        qFatal("The list went while a load, a save, a search or an undo still held it");
    }
#endif
}

void ListUse::CheckChange([[maybe_unused]] Changer changer) const {
#ifdef TESSARYN_CHECK_LIST_USE
    if (Saving()) {
        qFatal("The list changed while a save read it");
    }
    if (Searching()) {
        qFatal("The list changed while a search read it");
    }
    if (Undoing()) {
        qFatal("The list changed while an undo read its entries back");
    }
    // Only this check spares the load's own chunks; the three above stop them too.
    if (changer != Changer::Load && Loading()) {
        qFatal("The list changed while a load filled it");
    }
#endif
}

} // namespace tessaryn
