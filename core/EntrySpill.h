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

// Entries moved out of memory into a file that has no name: it is readable by this process
// alone, and goes with its descriptor, also when the program dies. The entries are written
// scrambled, as a database holds them, so that no path lies on the disk in the clear; they are
// read back chunk by chunk, in the order they were written, as the list held them.
class EntrySpill {
public:
    // A new file in `folder`, which is made for its user alone where it is missing, for about
    // `bytes` of entries. Refused (ENOSPC) where the disk would keep less free room than that
    // after them: filling a disk to its end would make other programs' writes fail.
    [[nodiscard]] static Result<EntrySpill> Create(const std::string& folder,
                                                   std::size_t bytes = 0);

    // Writes one part's entries after those written before, chunk by chunk. A `stop` that turns
    // true ends the write between two chunks (with ECANCELED), and so does a failed write; the
    // file is then no use, and the entries stay where they are.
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
    EntrySpill(UniqueFd fd, std::string folder) : fd_(std::move(fd)), folder_(std::move(folder)) {}

    UniqueFd fd_;
    std::string folder_; // named in a failure
    off_t written_ = 0;
    off_t read_ = 0;
};

} // namespace tessaryn
