#pragma once

#include "core/Result.h"
#include "databasewindow/ListUse.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class QThread;

namespace tessaryn {

class EntryList;

// Saves the window's list from a worker thread, so the window keeps painting and answering.
// The save holds the list (ListUse::Kind::Save) while its thread reads it.
class DatabaseSaver final : public QObject {
    Q_OBJECT

public:
    using Finished = std::function<void(const Result<void>&)>;

    DatabaseSaver(const EntryList& list, ListUse& use);
    // A running save is finished first, so the file is the old one or the new one, and no
    // temporary file is left behind.
    ~DatabaseSaver() override;
    DatabaseSaver(const DatabaseSaver&) = delete;
    DatabaseSaver& operator=(const DatabaseSaver&) = delete;

    // Writes the list to the path with SaveDatabase. `finished` runs on this thread when the
    // save has ended. A list small enough to write in a moment is written before this returns.
    // Not to be called while running.
    void Start(const std::string& path, Finished finished);
    // The same with another list, e.g. a view of the window's; it must outlive the save.
    void Start(const std::string& path, const EntryList& list, Finished finished);
    [[nodiscard]] bool Running() const { return thread_ != nullptr; }
    // Returns once the running save has ended and `finished` has run; at once when none runs.
    void Wait();

    // Lists of up to this many bytes of entries are written before Start returns.
    static constexpr std::size_t kWriteAtOnceBytes = std::size_t{1} << 20;

private:
    void End(unsigned generation);

    const EntryList& list_;
    ListUse& use_;
    std::optional<ListUse::Hold> hold_;
    QThread* thread_ = nullptr;
    Finished finished_;
    unsigned generation_ = 0;

    std::mutex mutex_; // guards the worker's result
    std::optional<Result<void>> result_;
};

} // namespace tessaryn
