#pragma once

#include "core/EntryChunks.h"
#include "core/EntrySpill.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessaryn {

// Where entries kept out of the list go once they are many: a folder for their files, and the
// size above which they go there. An empty folder keeps everything in memory. The files are
// closed by `closer`, or by the program's shared one where that is null.
struct SpillPlace {
    std::string folder;
    std::size_t above = std::size_t{16} << 20;
    FileCloser* closer = nullptr;
};

// What an undo step keeps of the list while those entries are out of it, in parts (one for each
// range a removal took). Up to the place's size they stay in memory. Above it they are written
// to an EntrySpill on a thread of their own and let go once all of them are in the file, so that
// entries only an undo may ask for hold no memory; where the file cannot be made or written (no
// folder, a full disk) they stay in memory, and the undo is never lost.
class HeldEntries {
public:
    using Parts = std::vector<ChunkedEntries>;

    HeldEntries() = default;
    HeldEntries(Parts parts, const SpillPlace& place);
    // A write or a read-back still running is stopped and waited for; the file goes with this,
    // closed by the place's closer.
    ~HeldEntries();
    HeldEntries(const HeldEntries&) = delete;
    HeldEntries& operator=(const HeldEntries&) = delete;

    // Whether the entries are in their file now (some of them, where a read-back was stopped),
    // and no longer in memory.
    [[nodiscard]] bool InFile() const noexcept { return state_.load() == State::File; }
    // Whether the writer still runs.
    [[nodiscard]] bool Writing() const noexcept { return state_.load() == State::Writing; }
    // Returns once the writer (or the reader) has ended: the entries in the file or, where
    // writing failed, here.
    void WaitForWrite();
    // Stops the writer where it is, within a piece of the chunk it writes; the entries are here
    // again, unless it had finished.
    void StopWriting();

    // Reads the entries back from the file on a thread of its own, which also gives the file's
    // room back: reading, and giving back the room of pages the system was still writing out,
    // could hold a thread for a quarter of a second. `done` runs on that thread once every
    // entry is in memory again (or reading failed); here and now where they are in memory.
    void StartReadingBack(std::function<void()> done);
    [[nodiscard]] bool ReadingBack() const noexcept { return state_.load() == State::Reading; }

    // Reads one more chunk back from the file into memory; false once all are back (the file
    // is gone then). Reads only after the writer has ended.
    bool ReadBackPiece();
    // Every part, in memory, whatever it takes: a running write is stopped, a read-back is
    // waited for, what is in the file still is read back now. Where reading the file fails, the
    // parts hold what was read before.
    [[nodiscard]] Parts Take();
    // Whether reading the file back failed, so that some entries were lost.
    [[nodiscard]] bool ReadFailed() const noexcept { return readFailed_; }

private:
    enum class State { Memory, Writing, File, Reading };

    void Write();
    bool ReadPiece();

    Parts parts_; // while the worker runs, its alone
    std::size_t partCount_ = 0;
    std::optional<EntrySpill> spill_;
    std::atomic<State> state_{State::Memory};
    std::atomic<bool> stop_{false};
    bool readFailed_ = false;
    std::thread worker_; // declared last: it ends before what it works on goes
};

} // namespace tessaryn
