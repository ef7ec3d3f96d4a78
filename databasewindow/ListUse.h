#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace tessaryn {

// The one rule of the window's list: nothing changes it while another thread reads it, and
// nothing but the load changes it while a load fills it. A load, a save and a search each hold
// the list for as long as they need it as it is; the list checks at every change of its entries
// that no hold forbids it, and the window asks here before it lets the user change the list.
// Holds are counted, so they may be taken and let go on any thread.
class ListUse {
public:
    enum class Kind {
        Load,   // a load appends a file chunk by chunk: until it ends, the list is part of one
        Save,   // a save's thread reads every entry
        Search, // a search's thread reads entries; any change to the rows stops it first
        Undo,   // an undo reads its entries back from their file: the list waits for them as it is
    };

    // One hold, let go when it goes. Taken by value, handed on by move.
    class Hold {
    public:
        Hold(ListUse& use, Kind kind);
        ~Hold();
        Hold(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;

    private:
        ListUse* use_;
        Kind kind_;
    };

    // Who changes the entries: the load's own chunks may come while it holds the list.
    enum class Changer { Window, Load };

    ListUse() = default;
    ~ListUse();
    ListUse(const ListUse&) = delete;
    ListUse& operator=(const ListUse&) = delete;

    [[nodiscard]] bool Loading() const { return Holding(Kind::Load); }
    [[nodiscard]] bool Saving() const { return Holding(Kind::Save); }
    [[nodiscard]] bool Searching() const { return Holding(Kind::Search); }
    [[nodiscard]] bool Undoing() const { return Holding(Kind::Undo); }
    // Whether the user may change the list now: no load fills it, no save writes it out, no undo
    // waits for its entries. A search does not count: the change stops it before it is made.
    [[nodiscard]] bool Free() const { return !Loading() && !Saving() && !Undoing(); }
    // Whether the list is a whole file, as a search needs it: no load is filling it.
    [[nodiscard]] bool Whole() const { return !Loading(); }

    // Called just before the entries change, after the change was announced to the views (which
    // stops a search). In builds with checks (TESSARYN_CHECK_LIST_USE: tests and debug builds)
    // a change the holds forbid ends the program at once, naming them; otherwise it costs a call.
    void CheckChange(Changer changer) const;

private:
    [[nodiscard]] bool Holding(Kind kind) const {
        // Acquire: a reader's last access is ordered before a change that sees it gone.
        return holds_[static_cast<std::size_t>(kind)].load(std::memory_order_acquire) > 0;
    }

    std::array<std::atomic<int>, 4> holds_{};
};

} // namespace tessaryn
