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
// part of the text. Text whose scrambled form holds no carriage return is written exactly as it
// always was. A file from an older writer, which never doubled, reads as before except where two
// carriage returns stand in a row: an entry that ended in 0x8D then runs on through its line end,
// so it and the next entry come back as one, and a pair of 0x8D keeps only one of its bytes.
// The doubling stays all the same: without it no entry holding 0x8D, common in UTF-8 paths,
// could be stored at all, and the older files held code-page text, where 0x8D is a capital
// letter (Windows-1250 Ť, Windows-1251 Ќ) that rarely ends a name.
inline constexpr std::string_view kLineEnd = "\r\n";

// The text scrambled, each carriage return doubled, appended to out; no line end.
void AppendScrambled(std::string& out, std::string_view text);

// Called with each line, unscrambled; returning false stops the reading early.
using LineHandler = std::function<bool(std::string_view line)>;

// Where the splitter puts the lines: each line's bytes piece by piece, as the file gives them,
// then its end. A reader that keeps the lines takes the pieces straight into its own storage,
// so a line of a gigabyte is never held twice. Either call returns false to stop the reading.
class LinePieces {
public:
    virtual ~LinePieces() = default;
    virtual bool Piece(std::string_view bytes) = 0;
    virtual bool EndOfLine() = 0; // the line whose pieces came so far is complete
    // A whole line that lies within one piece, the usual case: one call instead of two.
    virtual bool Line(std::string_view bytes) {
        return (bytes.empty() || Piece(bytes)) && EndOfLine();
    }

protected:
    LinePieces() = default;
    LinePieces(const LinePieces&) = default;
    LinePieces& operator=(const LinePieces&) = default;
};

// Splits a file's bytes, already unscrambled, into lines, piece by piece in file order; a line,
// a doubled carriage return or a line end may be cut between two pieces, anywhere. It holds no
// bytes of its own, only whether the last piece ended inside a line or on a carriage return.
class LineSplitter {
public:
    // False when the receiver asked to stop.
    bool Feed(std::string_view unscrambled, LinePieces& lines);
    // At the end of the file: ends the last line, if the file ended inside one.
    bool Finish(LinePieces& lines);
    // Whether the bytes fed so far end where a line starts: nothing of a line is open and no
    // carriage return waits for the next byte to say what it is.
    [[nodiscard]] bool AtLineStart() const noexcept { return !pendingCr_ && !open_; }

    // The same for a handler that wants each line whole: a line that lies within one piece is
    // handed over where it lies; only one cut between pieces is put together in a copy.
    bool Feed(std::string_view unscrambled, const LineHandler& onLine);
    bool Finish(const LineHandler& onLine);

private:
    bool pendingCr_ = false; // the last piece ended in a carriage return the next byte explains
    bool open_ = false;      // bytes of a line have come that no line end has closed yet
    std::string carry_;      // for a whole-line handler: the line so far, where a cut split it
};

} // namespace tessaryn
