// Loading any file gives exactly its non-blank lines, after what the list held before, wherever
// the reads cut it (the input's first byte chooses the piece size, as for the line reader).
#include "FuzzInput.h"

#include "core/Database.h"
#include "core/EntryBuffer.h"

#include <cstdlib>

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::PiecedInput input = fuzz::CutIntoPieces(fuzz::AsText(data, size));
    fuzz::PieceSource source(input);
    EntryBuffer list{"DATABASE"};
    const Result<std::size_t> appended =
        LoadDatabase(source.Reads(), input.pieceSize, fuzz::kMemoryName, list);

    std::vector<std::string> expected{"DATABASE"};
    for (std::string& entry : fuzz::ReferenceEntries(input.bytes)) {
        expected.push_back(std::move(entry));
    }
    if (!appended || *appended + 1 != expected.size() || list.ToVector() != expected) {
        std::abort();
    }
    return 0;
}
