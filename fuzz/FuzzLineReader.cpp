// The line reader agrees with the line rules on every input, wherever the reads cut it: the
// input's first byte chooses the piece size, down to a single byte, so a cut falls inside CR LF
// and inside a doubled CR. Its second byte chooses whether the lines come whole or in pieces
// (the high bit) and after how many lines the reading is stopped (the others; 0 never), as the
// hand-off reader stops after the first.
#include "FuzzInput.h"

#include "core/FileReaders.h"

#include <cstdlib>

using namespace tessaryn;

namespace {

// Puts the pieces of each line together, as a list that keeps them would.
class Collect final : public LinePieces {
public:
    Collect(fuzz::LineList& lines, std::size_t stopAfter) : lines_(lines), stopAfter_(stopAfter) {}

    bool Piece(std::string_view bytes) override {
        if (stopped_) {
            std::abort(); // a piece after the reading was stopped
        }
        lines_.bytes.append(bytes);
        return true;
    }
    bool EndOfLine() override {
        if (stopped_) {
            std::abort();
        }
        lines_.ends.push_back(lines_.bytes.size());
        stopped_ = lines_.Count() == stopAfter_;
        return !stopped_;
    }

private:
    fuzz::LineList& lines_;
    std::size_t stopAfter_;
    bool stopped_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::PiecedInput input = fuzz::CutIntoPieces(fuzz::AsText(data, size));
    const unsigned char setting = fuzz::TakeSetting(input);
    const bool inPieces = (setting & 0x80u) != 0;
    const std::size_t stopAfter = (setting & 0x7Fu) == 0 ? SIZE_MAX : (setting & 0x7Fu);

    fuzz::LineList lines;
    fuzz::PieceSource source(input);
    Result<void> read;
    if (inPieces) {
        Collect collect(lines, stopAfter);
        read = ReadScrambledLines(source.Reads(), input.chunkSize, fuzz::kMemoryName, collect);
    } else {
        bool stopped = false;
        read = ReadScrambledLines(source.Reads(), input.chunkSize, fuzz::kMemoryName,
                                  [&](std::string_view line) {
                                      if (stopped) {
                                          std::abort(); // a line after the reading was stopped
                                      }
                                      lines.Add(line);
                                      stopped = lines.Count() == stopAfter;
                                      return !stopped;
                                  });
    }
    if (!read || lines != fuzz::ReferenceLines(input.bytes, stopAfter)) {
        std::abort();
    }
    return 0;
}
