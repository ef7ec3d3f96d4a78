#pragma once

#include "core/Database.h"
#include "core/Result.h"

#include <cstddef>
#include <string>

namespace tessaryn {

class EntryList;

// Writes every entry of a large list, scrambled, one per line, as ScramblingWriter does, byte
// for byte; but several threads scramble while the calling thread only writes. Scrambling a
// piece costs more than handing it to the file system, so one thread alone would keep the disk
// waiting. The list is cut into runs of entries of about one write each; the threads take the
// next run in turn, and the sink gets the pieces of run after run in the list's order, never a
// piece after one of its writes failed. At most a few pieces per thread exist at once. The list
// must not change while it is written; its entries are read from several threads at once.
class ParallelScramble {
public:
    // The most the sink is handed at once, as ScramblingWriter hands it.
    static constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

    // With `threads` threads scrambling beside the caller (at least one). Where no thread can be
    // started, the caller scrambles alone.
    static Result<void> Write(const ByteSink& sink, const std::string& name, const EntryList& list,
                              unsigned threads);

    // How many threads a save of `list` is worth: none for a list that is written in a moment, or
    // on a machine with a single core.
    [[nodiscard]] static unsigned ThreadsFor(const EntryList& list);
};

} // namespace tessaryn
