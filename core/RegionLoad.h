#pragma once

#include "core/EntryChunks.h"
#include "core/PreparedChunks.h"
#include "core/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tessaryn {

// Where a load by regions takes its bytes: up to `size` of them from `offset` on into `buffer`,
// giving how many, 0 at the end. The file's own is pread(2); the tests and the fuzz target hand
// a file over from memory in pieces of their choosing, or fail from an offset on.
using PositionalSource =
    std::function<Result<std::size_t>(char* buffer, std::size_t size, std::uint64_t offset)>;

// How a load by regions cuts its work.
struct RegionLayout {
    std::size_t regionBytes = std::size_t{16} << 20;      // the file is cut into regions this long
    std::size_t pieceBytes = std::size_t{256} << 10;      // each region is read this much at a time
    unsigned threads = 1;                                 // the caller's own among them
    std::size_t chunkBytes = ChunkedEntries::kChunkBytes; // the room of each chunk filled
};

// The layout for a file of `size` bytes on this machine: a thread for each processor the
// program may run on (up to eight), and regions small enough that every thread has several.
[[nodiscard]] RegionLayout RegionLayoutFor(std::uint64_t size);

// Loads a database by regions, several at a time on threads of their own: each thread reads,
// unscrambles and splits the regions it takes into chunks, and `hand` has the chunks strictly in
// file order, one call at a time, from whichever thread finished the next region. A region's
// entries are the lines that start inside it, so its first line starts at the first line start
// at or after its first byte, and its last line runs on past its end as far as it goes; the
// entries are exactly those LoadDatabase gives for the same bytes. `size` is the file's size
// when opened: the last region reads on until the source ends, so a file that grew meanwhile
// is read whole. A read that fails keeps exactly the entries before it, all handed over, and
// the failure is the outcome; so is running out of memory. Once `abandon` is set, the threads
// stop at their next entry and this throws LoadAbandoned when all have ended. New chunks come
// from `prepared` when it has one ready.
Result<std::size_t> LoadRegions(const PositionalSource& source, std::uint64_t size,
                                const std::string& name, const RegionLayout& layout,
                                const std::function<void(EntryChunk&&)>& hand,
                                const std::atomic<bool>& abandon,
                                PreparedChunks* prepared = nullptr);

// The same over the database at `path`, after what LoadDatabase does first: a save of it that
// was killed is finished, and anything but a regular file is refused. Every thread works
// through the file with pread(2).
Result<std::size_t> LoadDatabaseInRegions(const std::string& path,
                                          const std::function<void(EntryChunk&&)>& hand,
                                          const std::atomic<bool>& abandon);

} // namespace tessaryn
