#pragma once

#include "core/Result.h"
#include "databasewindow/BackgroundWork.h"
#include "databasewindow/ListUse.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tessaryn {

class EntryList;

// Saves the window's list from a worker thread, so the window keeps painting and answering.
// The save holds the list (ListUse::Kind::Save) while its thread reads it.
class DatabaseSaver final {
public:
    using Finished = std::function<void(const Result<void>&)>;

    DatabaseSaver(const EntryList& list, ListUse& use);
    // A running save is finished first, so the file is the old one or the new one, and no
    // temporary file is left behind; `finished` does not hear of it.
    ~DatabaseSaver();

    // Writes the list to the path with SaveDatabase. `finished` runs on this thread when the
    // save has ended. A list small enough to write in a moment is written before this returns.
    // Not to be called while running.
    void Start(const std::string& path, Finished finished);
    // The same with another list, e.g. a view of the window's; it must outlive the save.
    void Start(const std::string& path, const EntryList& list, Finished finished);
    [[nodiscard]] bool Running() const { return work_.Running(); }
    // Returns once the running save has ended and `finished` has run; at once when none runs.
    void Wait() { work_.Wait(); }

    // Lists of up to this many bytes of entries are written before Start returns.
    static constexpr std::size_t kWriteAtOnceBytes = std::size_t{1} << 20;

private:
    const EntryList& list_;
    ListUse& use_;
    std::optional<ListUse::Hold> hold_;
    BackgroundWork<Result<void>> work_; // declared last: it ends before what it reads goes
};

} // namespace tessaryn
