// The line splitter agrees with the line rules on every input, wherever the reads cut it: the
// input chooses the piece size, down to a single byte, so a cut falls inside CR LF and inside a
// doubled CR. Its second byte, when not zero, stops the reading after that many lines, as the
// hand-off reader stops after the first.
#include "FuzzInput.h"

#include "core/LineFormat.h"

#include <cstdlib>

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::PiecedInput input = fuzz::CutIntoPieces(fuzz::AsText(data, size));
    std::size_t stopAfter = SIZE_MAX;
    if (!input.bytes.empty()) {
        const auto choice = static_cast<unsigned char>(input.bytes.front());
        stopAfter = choice == 0 ? SIZE_MAX : choice;
        input.bytes.remove_prefix(1);
    }

    fuzz::LineList lines;
    bool stopped = false;
    const LineHandler onLine = [&](std::string_view line) {
        if (stopped) {
            std::abort(); // a line after the reading was stopped
        }
        lines.Add(line);
        stopped = lines.Count() == stopAfter;
        return !stopped;
    };
    LineSplitter splitter;
    const bool read = fuzz::ForEachPiece(
        input, [&](std::string_view piece) { return splitter.Feed(piece, onLine); });
    if (read != !stopped) {
        std::abort(); // the splitter went on after a stop, or stopped of its own accord
    }
    if (read && !splitter.Finish(onLine) && !stopped) {
        std::abort();
    }
    if (lines != fuzz::ReferenceLines(input.bytes, stopAfter)) {
        std::abort();
    }
    return 0;
}
