#pragma once

#include "core/Crypt.h"
#include "core/Database.h"
#include "core/LineFormat.h"
#include "core/Result.h"
#include "core/WriteBehind.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn {

// The most a save hands its sink at once.
inline constexpr std::size_t kWriteChunk = 1 << 20;

// Gathers lines in a buffer as they read once unscrambled, then scrambles the whole buffer in
// one pass and hands it on in one large write: a call per buffer instead of one per line. So
// that the pass gives what the line format wants, a line end goes in unscrambled, and a byte
// that scrambles to a carriage return goes in twice. The buffer grows with what it holds, up to
// the size of one write: a small list costs no megabyte to save.
class ScramblingWriter {
public:
    ScramblingWriter(const ByteSink& sink, std::string name)
        : sink_(sink), name_(std::move(name)) {}

    Result<void> WriteLine(std::string_view text) {
        while (!text.empty()) {
            // A piece may grow to twice its size where carriage returns are doubled.
            if (kWriteChunk - buffer_.size() < 2) {
                if (auto handed = HandOn(); !handed) {
                    return handed;
                }
            }
            const std::size_t take = std::min((kWriteChunk - buffer_.size()) / 2, text.size());
            MakeRoom(2 * take);
            AppendDoubled(text.substr(0, take));
            text.remove_prefix(take);
        }
        if (buffer_.size() + kLineEnd.size() > kWriteChunk) {
            if (auto handed = HandOn(); !handed) {
                return handed;
            }
        }
        MakeRoom(kLineEnd.size());
        buffer_.append(kUnscrambledLineEnd);
        return {};
    }

    // Writes what is left and waits for every write.
    Result<void> Finish() {
        CryptInPlace(buffer_.data(), buffer_.size());
        if (!behind_) {
            return sink_(buffer_);
        }
        if (auto handed = behind_->Hand(buffer_); !handed) {
            return handed;
        }
        return behind_->Finish();
    }

private:
    // A full buffer: from the second one on, it is written while the next is filled.
    Result<void> HandOn() {
        CryptInPlace(buffer_.data(), buffer_.size());
        if (!behind_) {
            behind_.emplace(sink_, name_);
        }
        return behind_->Hand(buffer_);
    }

    static constexpr char kBecomesCarriageReturn = static_cast<char>('\r' ^ kScrambleOffset);
    static constexpr std::string_view kUnscrambledLineEnd = "\x8D\x8A";
    static_assert(kUnscrambledLineEnd[0] == kBecomesCarriageReturn &&
                  kUnscrambledLineEnd[1] == static_cast<char>('\n' ^ kScrambleOffset));

    void AppendDoubled(std::string_view text) {
        for (;;) {
            const void* found = std::memchr(text.data(), kBecomesCarriageReturn, text.size());
            if (found == nullptr) {
                buffer_.append(text);
                return;
            }
            const auto through =
                static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
            buffer_.append(text.substr(0, through));
            buffer_.push_back(kBecomesCarriageReturn);
            text.remove_prefix(through);
        }
    }

    // Growing by doubling, but never past one write.
    void MakeRoom(std::size_t bytes) {
        const std::size_t need = buffer_.size() + bytes;
        if (need > buffer_.capacity()) {
            buffer_.reserve(std::min(kWriteChunk, std::max(need, 2 * buffer_.capacity())));
        }
    }

    const ByteSink& sink_;
    const std::string name_;
    std::string buffer_;
    std::optional<WriteBehind> behind_; // declared last: it ends before the buffer goes
};

} // namespace tessaryn
