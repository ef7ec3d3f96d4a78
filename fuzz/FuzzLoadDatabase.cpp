// Loading any file gives exactly its non-blank lines, after what the list held before, wherever
// the reads cut it (the input's first byte chooses the piece size, as for the line reader).
#include "FuzzInput.h"

#include "core/Database.h"

#include <cstdlib>

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::PiecedInput input = fuzz::CutIntoPieces(fuzz::AsText(data, size));
    fuzz::PieceSource source(input);
    fuzz::RecordingList list;
    list.Append("DATABASE");
    const Result<std::size_t> appended =
        LoadDatabase(source.Reads(), input.chunkSize, fuzz::kMemoryName, list);

    fuzz::LineList before;
    before.Add("DATABASE");
    const fuzz::LineList expected = fuzz::ReferenceEntries(input.bytes, std::move(before));
    if (!appended || *appended + 1 != expected.Count() || list.Entries() != expected) {
        std::abort();
    }
    return 0;
}
