// The field reader agrees with the field rules on every input, wherever the reads cut it: the
// input's first byte chooses the piece size, its second the limit (small ones, or the state
// files' own), so a cut falls inside the leading spaces, at the quote and at the limit.
#include "FuzzInput.h"

#include "core/FileReaders.h"
#include "core/StateFiles.h"

#include <cstdlib>

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::PiecedInput input = fuzz::CutIntoPieces(fuzz::AsText(data, size));
    const std::size_t limit = fuzz::LimitFrom(fuzz::TakeSetting(input), kStateTextLimit);
    fuzz::PieceSource source(input);
    const Result<std::string> field =
        ReadFirstField(source.Reads(), input.chunkSize, fuzz::kMemoryName, limit);
    if (!fuzz::ReferenceField(input.bytes, limit).Matches(field, std::errc::no_message_available)) {
        std::abort();
    }
    return 0;
}
