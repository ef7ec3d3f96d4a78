#pragma once

#include "core/Crypt.h"
#include "core/Database.h"
#include "core/Result.h"
#include "core/WriteBehind.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaryn {

// Gathers lines in a buffer as they read once unscrambled, then scrambles the whole buffer in
// one pass and hands it on in one large write: a call per buffer instead of one per line. So
// that the pass gives what the line format wants, a line end goes in unscrambled, and a byte
// that scrambles to a carriage return goes in twice. The buffer grows with what it holds, up to
// the size of one write: a small list costs no megabyte to save.
class ScramblingWriter {
public:
    // The most the sink is handed at once.
    static constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

    ScramblingWriter(const ByteSink& sink, std::string name);
    ScramblingWriter(const ScramblingWriter&) = delete;
    ScramblingWriter& operator=(const ScramblingWriter&) = delete;

    Result<void> WriteLine(std::string_view text);
    // Writes what is left and waits for every write.
    Result<void> Finish();

    // Every entry of `list` as a line, on this thread, then Finish.
    static Result<void> WriteAll(const ByteSink& sink, const std::string& name,
                                 const EntryList& list);

private:
    // A full buffer: from the second one on, it is written while the next is filled.
    Result<void> HandOn();
    void AppendDoubled(std::string_view text);
    // Growing by doubling, but never past one write.
    void MakeRoom(std::size_t bytes);

    static constexpr char kBecomesCarriageReturn = static_cast<char>('\r' ^ kScrambleOffset);
    static constexpr std::string_view kUnscrambledLineEnd = "\x8D\x8A";
    static_assert(kUnscrambledLineEnd[0] == kBecomesCarriageReturn &&
                  kUnscrambledLineEnd[1] == static_cast<char>('\n' ^ kScrambleOffset));

    const ByteSink& sink_;
    const std::string name_;
    std::string buffer_;
    std::optional<WriteBehind> behind_; // declared last: it ends before the buffer goes
};

} // namespace tessaryn
