// The load as the window runs it beside itself, every size small and chosen by the input: the
// file is read ahead on a thread of its own in chunks of 1 to 64 bytes (the input's second
// byte), the entries go into a chunk another thread has prepared, from chunks of 16 to 271
// bytes (its third), and a few loads are abandoned halfway (its fourth). What is handed over
// must be exactly what a plain load of the same bytes, cut the same way, gives a plain list;
// an abandoned load hands over no more than that, and the threads end either way. Then the same
// bytes are loaded by regions of 1 to 97 bytes on 1 to 4 threads, read a few bytes at a time:
// the chunks, handed over in file order, must hold exactly the plain load's entries.
#include "FuzzInput.h"

#include "core/ChunkFiller.h"
#include "core/Database.h"
#include "core/EntryChunks.h"
#include "core/PreparedChunks.h"
#include "core/ReadAhead.h"
#include "core/RegionLoad.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace tessaryn;

namespace {

// No more chunks are prepared than this, however small they are: each is a hand-over between
// two threads.
constexpr std::size_t kMostPrepared = 64;

// The chunks' entries, in order, as the oracle keeps them.
fuzz::LineList EntriesOf(const std::vector<EntryChunk>& chunks) {
    fuzz::LineList entries;
    for (const EntryChunk& chunk : chunks) {
        for (std::size_t i = 0; i < chunk.Count(); ++i) {
            entries.Add(chunk.EntryAt(i));
        }
    }
    return entries;
}

bool IsPrefix(const fuzz::LineList& part, const fuzz::LineList& whole) {
    if (part.Count() > whole.Count()) {
        return false;
    }
    for (std::size_t i = 0; i < part.Count(); ++i) {
        if (part[i] != whole[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::PiecedInput input = fuzz::CutIntoPieces(fuzz::AsText(data, size));
    const std::size_t readChunk = 1 + fuzz::TakeSetting(input) % 64;
    // Past the room an empty string has of its own, so that a chunk without room shows.
    const std::size_t preparedBytes = 16 + fuzz::TakeSetting(input);
    const unsigned char stop = fuzz::TakeSetting(input);
    const std::size_t abandonAfter = stop < 0x20 ? stop * std::size_t{16} : SIZE_MAX;

    // The reference: the same bytes in the same pieces, loaded on this thread into a plain list.
    fuzz::PieceSource plainSource(input);
    fuzz::RecordingList plain;
    const Result<std::size_t> expected =
        LoadDatabase(plainSource.Reads(), input.chunkSize, fuzz::kMemoryName, plain);
    if (!expected) {
        std::abort();
    }

    fuzz::PieceSource source(input);
    Result<std::unique_ptr<ReadAhead>> ahead =
        ReadAhead::Start(source.Reads(), readChunk, fuzz::kMemoryName);
    if (!ahead) {
        std::abort();
    }
    // The read-ahead gives its chunks unscrambled; the load takes the bytes as they are stored.
    std::atomic<bool> abandon{false};
    std::string_view pending;
    std::size_t given = 0;
    const ByteSource fromAhead = [&](char* buffer, std::size_t room) -> Result<std::size_t> {
        if (pending.empty()) {
            const Result<std::string_view> next = (*ahead)->Next();
            if (!next) {
                return next.Error();
            }
            pending = *next;
        }
        const std::size_t n = std::min(room, pending.size());
        for (std::size_t i = 0; i < n; ++i) {
            buffer[i] = fuzz::Flip(pending[i]);
        }
        pending.remove_prefix(n);
        given += n;
        if (given >= abandonAfter) {
            abandon = true;
        }
        return n;
    };

    const std::size_t toPrepare = std::min(input.bytes.size(), kMostPrepared * preparedBytes);
    PreparedChunks prepared(preparedBytes, toPrepare);
    std::vector<EntryChunk> handed;
    bool abandoned = false;
    Result<std::size_t> loaded = std::size_t{0};
    {
        ChunkFiller filler([&](EntryChunk&& chunk) { handed.push_back(std::move(chunk)); }, abandon,
                           &prepared);
        try {
            loaded = LoadDatabase(fromAhead, input.chunkSize, fuzz::kMemoryName, filler);
            filler.Flush();
        } catch (const LoadAbandoned&) {
            abandoned = true;
        }
    }
    const fuzz::LineList got = EntriesOf(handed);
    if (abandoned) {
        if (abandonAfter == SIZE_MAX || !IsPrefix(got, plain.Entries())) {
            std::abort();
        }
    } else if (!loaded || *loaded != *expected || got != plain.Entries()) {
        std::abort();
    }

    // The filler took the first prepared chunk; the rest are all there, each with its room,
    // then only chunks without room.
    const std::size_t chunks = (toPrepare + preparedBytes - 1) / preparedBytes;
    std::size_t taken = 0;
    for (;;) {
        // A fresh chunk each time: a string moved into another keeps the room the other had.
        const EntryChunk chunk = prepared.Take();
        if (chunk.Capacity() < preparedBytes) {
            break;
        }
        if (chunk.Count() != 0 || chunk.Bytes() != 0) {
            std::abort();
        }
        ++taken;
    }
    if (taken + (chunks > 0 ? 1 : 0) != chunks) {
        std::abort();
    }

    // By regions. The sizes come from the settings above, so the input keeps its meaning.
    RegionLayout layout;
    layout.regionBytes = 1 + (preparedBytes * 7 + readChunk) % 97;
    layout.pieceBytes = readChunk;
    layout.threads = 1 + stop % 4;
    layout.chunkBytes = preparedBytes;
    const std::string_view bytes = input.bytes;
    const PositionalSource positional = [bytes](char* buffer, std::size_t room,
                                                std::uint64_t offset) -> Result<std::size_t> {
        if (offset >= bytes.size()) {
            return std::size_t{0};
        }
        const std::size_t n = std::min(room, bytes.size() - static_cast<std::size_t>(offset));
        std::copy_n(bytes.data() + offset, n, buffer);
        return n;
    };
    std::vector<EntryChunk> regions;
    const std::atomic<bool> keepGoing{false};
    const Result<std::size_t> byRegions = LoadRegions(
        positional, bytes.size(), fuzz::kMemoryName, layout,
        [&](EntryChunk&& chunk) { regions.push_back(std::move(chunk)); }, keepGoing);
    if (!byRegions || *byRegions != *expected || EntriesOf(regions) != plain.Entries()) {
        std::abort();
    }
    return 0;
}
