#pragma once

#include "core/EntryChunks.h"
#include "core/Result.h"
#include "core/UniqueFd.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tessaryn {

class FileCloser;

// Entries moved out of memory into a file that has no name: it is readable by this process
// alone, and goes with its descriptor, also when the program dies. The entries are written
// scrambled, as a database holds them, so that no path lies on the disk in the clear; they are
// read back chunk by chunk, in the order they were written, as the list held them. The file is
// closed on a thread of its own (LateCloser, or a FileCloser given): the close gives back the
// file's blocks, which took tens of milliseconds for a large one.
class EntrySpill {
public:
    // A new file in `folder`, which is made for its user alone where it is missing, for about
    // `bytes` of entries. Refused (ENOSPC) where the disk would keep less free room than that
    // after them: filling a disk to its end would make other programs' writes fail. It is closed
    // by `closer`, or by the program's own (LateCloser) where that is null.
    [[nodiscard]] static Result<EntrySpill> Create(const std::string& folder, std::size_t bytes = 0,
                                                   FileCloser* closer = nullptr);
    // Hands the file to its closer.
    ~EntrySpill();
    EntrySpill(EntrySpill&&) noexcept = default;
    EntrySpill& operator=(EntrySpill&&) = delete;
    EntrySpill(const EntrySpill&) = delete;
    EntrySpill& operator=(const EntrySpill&) = delete;

    // Writes one part's entries after those written before, chunk by chunk. A `stop` that turns
    // true ends the write within a piece of a chunk (with ECANCELED), and so does a failed write;
    // the file is then no use, and the entries stay where they are.
    Result<void> Append(std::size_t part, const ChunkedEntries& entries,
                        const std::atomic<bool>* stop = nullptr);

    // One chunk read back, and the part it was written with.
    struct Piece {
        std::size_t part;
        EntryChunk chunk;
    };
    // The next chunk in the order they were written; none after the last one. The room it took
    // on the disk is given back.
    [[nodiscard]] Result<std::optional<Piece>> ReadNext();

    [[nodiscard]] int Descriptor() const noexcept { return fd_.Get(); }

private:
    EntrySpill(UniqueFd fd, std::string folder, FileCloser* closer)
        : fd_(std::move(fd)), closer_(closer), folder_(std::move(folder)) {}

    UniqueFd fd_;
    FileCloser* closer_;
    std::string folder_; // named in a failure
    off_t written_ = 0;
    off_t read_ = 0;
};

} // namespace tessaryn
