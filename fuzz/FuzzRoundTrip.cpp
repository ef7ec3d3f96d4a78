// Round trips through the writers and readers, in memory: what is saved comes back as it was.
// The input's first byte chooses the piece size of every read, as for the line reader.
#include "FuzzInput.h"

#include "core/Database.h"
#include "core/FileReaders.h"
#include "core/StateFiles.h"

#include <cstdlib>

using namespace tessaryn;

namespace {

// The bytes a save would give the file.
std::string Saved(const EntryList& list) {
    std::string bytes;
    const ByteSink keep = [&](std::string_view written) -> Result<void> {
        bytes.append(written);
        return {};
    };
    if (!SaveDatabase(keep, fuzz::kMemoryName, list)) {
        std::abort();
    }
    return bytes;
}

// Loads bytes, read in pieces of the input's choosing, into a fresh list.
fuzz::RecordingList Loaded(const fuzz::PiecedInput& cut) {
    fuzz::PieceSource source(cut);
    fuzz::RecordingList list;
    if (!LoadDatabase(source.Reads(), cut.chunkSize, fuzz::kMemoryName, list)) {
        std::abort();
    }
    return list;
}

// Whatever a load reads, a save writes and a second load reads back unchanged, and the saved
// bytes are exactly the entries by the line rules.
void LoadSaveLoad(const fuzz::PiecedInput& input) {
    const fuzz::RecordingList first = Loaded(input);
    const std::string saved = Saved(first);
    std::string expectedBytes;
    for (std::size_t i = 0; i < first.Count(); ++i) {
        expectedBytes += fuzz::ReferenceLine(first.EntryAt(i));
    }
    if (saved != expectedBytes || Loaded(input.With(saved)).Entries() != first.Entries()) {
        std::abort();
    }
}

// Any entries at all, saved and loaded, come back byte for byte; only blank ones are passed
// over. The same bytes as a hand-off text come back whole from the line Cmd.dat would hold.
void SaveLoad(const fuzz::PiecedInput& input) {
    fuzz::RecordingList list;
    fuzz::LineList expected;
    for (const std::string& entry : fuzz::EntriesFrom(input.bytes)) {
        list.Append(entry);
        if (!fuzz::IsBlank(entry)) {
            expected.Add(entry);
        }
    }
    if (Loaded(input.With(Saved(list))).Entries() != expected) {
        std::abort();
    }
    const std::string line = ScrambledLine(input.bytes);
    fuzz::PieceSource source(input.With(line));
    const Result<std::string> text =
        ReadFirstLine(source.Reads(), input.chunkSize, fuzz::kMemoryName, kStateTextLimit);
    if (!text || *text != input.bytes) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::PiecedInput input = fuzz::CutIntoPieces(fuzz::AsText(data, size));
    LoadSaveLoad(input);
    SaveLoad(input);
    return 0;
}
