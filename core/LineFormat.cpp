#include "core/LineFormat.h"

#include <cstring>

namespace tessaryn {

namespace {

// The line-end bytes as they look once a piece is unscrambled.
constexpr char kUnscrambledCarriageReturn = static_cast<char>('\r' ^ kScrambleOffset);
constexpr char kUnscrambledLineFeed = static_cast<char>('\n' ^ kScrambleOffset);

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

bool LineSplitter::EndLine(const char* start, const char* end, const LineHandler& onLine) {
    if (carry_.empty()) {
        return onLine(std::string_view(start, static_cast<std::size_t>(end - start)));
    }
    carry_.append(start, end);
    const bool goOn = onLine(carry_);
    carry_.clear();
    return goOn;
}

bool LineSplitter::Feed(std::string_view unscrambled, const LineHandler& onLine) {
    const char* position = unscrambled.data();
    const char* const end = position + unscrambled.size();
    if (position == end) {
        return true;
    }
    if (pendingCr_) {
        pendingCr_ = false;
        if (*position == kUnscrambledCarriageReturn) {
            carry_.push_back(kUnscrambledCarriageReturn);
            ++position;
        } else {
            if (!EndLine(position, position, onLine)) {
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
            carry_.append(lineStart, end);
            return true;
        }
        if (cr + 1 == end) {
            carry_.append(lineStart, cr);
            pendingCr_ = true;
            return true;
        }
        if (cr[1] == kUnscrambledCarriageReturn) {
            // One carriage return of the text: keep one of the two and read on.
            carry_.append(lineStart, cr + 1);
            position = lineStart = cr + 2;
            continue;
        }
        if (!EndLine(lineStart, cr, onLine)) {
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

bool LineSplitter::Finish(const LineHandler& onLine) {
    if (pendingCr_ || !carry_.empty()) {
        pendingCr_ = false;
        return EndLine(nullptr, nullptr, onLine);
    }
    return true;
}

} // namespace tessaryn
