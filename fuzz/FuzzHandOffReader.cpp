// The hand-off text is the first line of any Cmd.dat, unscrambled and whole, when it is within
// the limit: the first-line reader, driven from memory like the line reader, with a limit the
// input chooses (its second byte: small ones, or the state files' own).
#include "FuzzInput.h"

#include "core/FileReaders.h"
#include "core/StateFiles.h"

#include <cstdlib>

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::PiecedInput input = fuzz::CutIntoPieces(fuzz::AsText(data, size));
    const std::size_t limit = fuzz::LimitFrom(fuzz::TakeSetting(input), kStateTextLimit);
    fuzz::PieceSource source(input);
    const Result<std::string> text =
        ReadFirstLine(source.Reads(), input.chunkSize, fuzz::kMemoryName, limit);
    if (!fuzz::ReferenceFirstLine(input.bytes, limit)
             .Matches(text, std::errc::no_message_available)) {
        std::abort();
    }
    return 0;
}
