#pragma once

#include "core/EntryChunks.h"
#include "core/Result.h"
#include "databasewindow/BackgroundWork.h"
#include "databasewindow/ListUse.h"

#include <QObject>

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class QProgressDialog;
class QWidget;

namespace tessaryn {

class EntryListModel;

// Appends a database to the window's list without holding up the window. Worker threads read,
// unscramble and split regions of the file into chunks, several regions at a time; this thread
// only appends each finished chunk, in file order, as one insertion. A load that runs for more than
// half a second shows its progress, with no way to stop it halfway: a list is always a whole file,
// or the part before the point where reading it failed. The load holds the list
// (ListUse::Kind::Load) until its last chunk is in.
class DatabaseLoader final : public QObject {
    Q_OBJECT

public:
    using Finished = std::function<void(const Result<std::size_t>&)>;

    // The progress is shown over the window.
    DatabaseLoader(EntryListModel& list, QWidget& window);
    // A running load is dropped: the worker stops at its next entry, nothing more is appended.
    ~DatabaseLoader() override;
    DatabaseLoader(const DatabaseLoader&) = delete;
    DatabaseLoader& operator=(const DatabaseLoader&) = delete;

    // Appends the database's entries after the list's. `finished` runs on this thread once
    // every entry is in the list, or the load failed, with what LoadDatabase gives. A file
    // small enough to read in a moment is read before this returns; so is anything that is no
    // regular file, which LoadDatabase refuses at once. Not to be called while running.
    void Start(const std::string& path, Finished finished);
    [[nodiscard]] bool Running() const { return work_.Running(); }
    // Returns once the running load has ended, with every entry in the list and `finished`
    // run; at once when none runs.
    void Wait() { work_.Wait(); }

    // Files up to this size are read before Start returns.
    static constexpr std::size_t kReadAtOnceBytes = std::size_t{1} << 20;

private:
    // The load on the worker's thread: what LoadDatabase gives.
    Result<std::size_t> Read(const std::string& path);
    void Hand(EntryChunk&& chunk);
    void DeliverChunks();
    // On this thread once the worker has ended: the last chunks, then the outcome.
    void End(const Result<std::size_t>& read, const Finished& finished);

    EntryListModel& list_;
    QWidget& window_;
    std::optional<ListUse::Hold> hold_;
    QProgressDialog* progress_ = nullptr;
    std::string path_;
    bool outOfMemory_ = false; // a chunk found no room in the list
    std::size_t fileBytes_ = 0;
    std::size_t deliveredBytes_ = 0;

    std::atomic<bool> abandon_{false};
    std::mutex mutex_; // guards what follows: the worker's hand-over
    std::deque<EntryChunk> ready_;
    bool deliveryPosted_ = false;

    BackgroundWork<Result<std::size_t>> work_; // declared last: it ends before what it fills goes
};

} // namespace tessaryn
