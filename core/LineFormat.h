#pragma once

#include "core/Crypt.h"

#include <functional>
#include <string>
#include <string_view>

namespace tessaryn {

// The line format of databases, Cmd.dat and QUOVA.dat. A line is its text scrambled, each
// carriage return byte of the scrambled text written twice, then CR LF. Reading, two carriage
// returns in a row stand for one byte of the text; a carriage return followed by a line feed,
// by the end of the file or by any other byte ends the line, and a line feed anywhere else is
// part of the text. Text whose scrambled form holds no carriage return (all the program could
// ever store before) is written exactly as it always was, and every older file reads as before.
inline constexpr std::string_view kLineEnd = "\r\n";

// The text scrambled, each carriage return doubled, appended to out; no line end.
void AppendScrambled(std::string& out, std::string_view text);

// Called with each line, unscrambled; returning false stops the reading early.
using LineHandler = std::function<bool(std::string_view line)>;

// Splits a file's bytes, already unscrambled, into lines, piece by piece in file order; a line,
// a doubled carriage return or a line end may be cut between two pieces.
class LineSplitter {
public:
    // False when the handler asked to stop.
    bool Feed(std::string_view unscrambled, const LineHandler& onLine);
    // At the end of the file: gives the last line, if the file ended inside one.
    bool Finish(const LineHandler& onLine);

private:
    bool EndLine(const char* start, const char* end, const LineHandler& onLine);

    std::string carry_;      // the line so far, where it ran past a piece or held a doubled CR
    bool pendingCr_ = false; // the last piece ended in a carriage return the next byte explains
};

} // namespace tessaryn
