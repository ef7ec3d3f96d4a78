#include "core/LineFormat.h"

#include <cstring>

namespace tessaryn {

namespace {

// The line-end bytes as they look once a piece is unscrambled.
constexpr char kUnscrambledCarriageReturn = static_cast<char>('\r' ^ kScrambleOffset);
constexpr char kUnscrambledLineFeed = static_cast<char>('\n' ^ kScrambleOffset);

// Gives whole lines to a handler: a line met whole within one piece goes out where it lies, and
// only a line cut between pieces is put together in the splitter's carry.
class WholeLines final : public LinePieces {
public:
    WholeLines(std::string& carry, const LineHandler& onLine) : carry_(carry), onLine_(onLine) {}
    WholeLines(const WholeLines&) = delete;
    WholeLines& operator=(const WholeLines&) = delete;
    // The piece lies in the caller's buffer, which is gone after this Feed.
    ~WholeLines() override { carry_.append(last_); }

    bool Piece(std::string_view bytes) override {
        carry_.append(last_);
        last_ = bytes;
        return true;
    }

    bool EndOfLine() override {
        bool goOn = true;
        if (carry_.empty()) {
            goOn = onLine_(last_);
        } else {
            carry_.append(last_);
            goOn = onLine_(carry_);
            carry_.clear();
        }
        last_ = {};
        return goOn;
    }

private:
    std::string& carry_;
    const LineHandler& onLine_;
    std::string_view last_;
};

} // namespace

void AppendScrambled(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    CryptCopy(text.data(), text.size(), out.data() + at);
    const void* first = std::memchr(out.data() + at, '\r', text.size());
    if (first == nullptr) {
        return; // the usual case: nothing to double
    }
    const auto from = static_cast<std::size_t>(static_cast<const char*>(first) - out.data());
    const std::string tail = out.substr(from);
    out.resize(from);
    for (const char c : tail) {
        out.push_back(c);
        if (c == '\r') {
            out.push_back('\r');
        }
    }
}

bool LineSplitter::Feed(std::string_view unscrambled, LinePieces& lines) {
    const char* position = unscrambled.data();
    const char* const end = position + unscrambled.size();
    if (position == end) {
        return true;
    }
    if (pendingCr_) {
        pendingCr_ = false;
        if (*position == kUnscrambledCarriageReturn) {
            ++position; // the second of a doubled carriage return: one byte of the text
            if (!lines.Piece(std::string_view(position - 1, 1))) {
                return false;
            }
        } else {
            open_ = false;
            if (!lines.EndOfLine()) {
                return false;
            }
            if (*position == kUnscrambledLineFeed) {
                ++position;
            }
        }
    }
    const char* lineStart = position;
    while (position < end) {
        const auto* cr = static_cast<const char*>(std::memchr(
            position, kUnscrambledCarriageReturn, static_cast<std::size_t>(end - position)));
        if (cr == nullptr) {
            open_ = true;
            return lines.Piece(
                std::string_view(lineStart, static_cast<std::size_t>(end - lineStart)));
        }
        if (cr + 1 == end) {
            // Whether this carriage return ends the line or is one of two, the next piece says.
            pendingCr_ = true;
            open_ = true;
            return cr == lineStart || lines.Piece(std::string_view(
                                          lineStart, static_cast<std::size_t>(cr - lineStart)));
        }
        if (cr[1] == kUnscrambledCarriageReturn) {
            // One carriage return of the text: keep one of the two and read on.
            open_ = true;
            if (!lines.Piece(
                    std::string_view(lineStart, static_cast<std::size_t>(cr + 1 - lineStart)))) {
                return false;
            }
            position = lineStart = cr + 2;
            continue;
        }
        const std::string_view last(lineStart, static_cast<std::size_t>(cr - lineStart));
        const bool whole = !open_;
        open_ = false;
        if (whole ? !lines.Line(last)
                  : (!last.empty() && !lines.Piece(last)) || !lines.EndOfLine()) {
            return false;
        }
        position = cr + 1;
        if (*position == kUnscrambledLineFeed) {
            ++position;
        }
        lineStart = position;
    }
    return true;
}

bool LineSplitter::Finish(LinePieces& lines) {
    if (pendingCr_ || open_) {
        pendingCr_ = false;
        open_ = false;
        return lines.EndOfLine();
    }
    return true;
}

bool LineSplitter::Feed(std::string_view unscrambled, const LineHandler& onLine) {
    WholeLines lines(carry_, onLine);
    return Feed(unscrambled, lines);
}

bool LineSplitter::Finish(const LineHandler& onLine) {
    WholeLines lines(carry_, onLine);
    return Finish(lines);
}

} // namespace tessaryn
