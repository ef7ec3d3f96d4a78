#pragma once

#include "core/EntryList.h"
#include "core/FileReaders.h"
#include "core/Result.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sanitizer/asan_interface.h>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// An input for the targets that read from memory: its first byte chooses how the reads cut the
// file, the rest is the file. One value in four gives pieces of 1 to 16 bytes, so that a cut
// falls inside every CR LF and every doubled CR: the first kSmallReads reads give that much
// each, the later ones up to kLaterRead. A read costs as much as several bytes of reading, and
// what the first reads do not reach is no different from what they do, so an input of a few KiB
// costs no thousands of reads. The other values spread one size for all reads past the longest
// input, and the last gives the whole file in one read.
inline constexpr std::size_t kSmallReads = 64;
inline constexpr std::size_t kLaterRead = 512;

struct PiecedInput {
    std::size_t pieceSize = 1; // the most each of the first kSmallReads reads gives
    std::size_t chunkSize = 1; // the reader's buffer, and the most any later read gives
    std::string_view bytes;

    // Other bytes, cut the same way.
    [[nodiscard]] PiecedInput With(std::string_view other) const {
        return {pieceSize, chunkSize, other};
    }
};

inline PiecedInput CutIntoPieces(std::string_view raw) {
    PiecedInput input;
    if (raw.empty()) {
        return input;
    }
    const auto choice = static_cast<unsigned char>(raw.front());
    input.bytes = raw.substr(1);
    if (choice < 0x40) {
        input.pieceSize = 1 + choice % 16;
        input.chunkSize = kLaterRead;
        return input;
    }
    if (choice < 0xFF) {
        const std::size_t step = choice - 0x40u;
        input.pieceSize = 17 + step * step / 4;
    } else {
        input.pieceSize = std::max<std::size_t>(1, input.bytes.size());
    }
    input.chunkSize = input.pieceSize;
    return input;
}

// The next byte of the input as a setting of the target, taken off the file's bytes; 0 when
// there is none.
inline unsigned char TakeSetting(PiecedInput& input) {
    if (input.bytes.empty()) {
        return 0;
    }
    const auto setting = static_cast<unsigned char>(input.bytes.front());
    input.bytes.remove_prefix(1);
    return setting;
}

// The input's bytes as a reader's source, in the pieces the input chose, as a read of a file
// may give fewer bytes than asked. Whatever a read leaves of the reader's buffer stays poisoned
// until the next read, so a reader that looks past the bytes it was given is caught; where the
// reader's buffer is of the piece size, a full piece ends at its allocation's edge.
class PieceSource {
public:
    explicit PieceSource(const PiecedInput& input)
        : rest_(input.bytes), pieceSize_(input.pieceSize), chunkSize_(input.chunkSize) {}
    PieceSource(const PieceSource&) = delete;
    PieceSource& operator=(const PieceSource&) = delete;
    ~PieceSource() = default;

    Result<std::size_t> operator()(char* buffer, std::size_t size) {
        const std::size_t most = reads_ < kSmallReads ? pieceSize_ : chunkSize_;
        ++reads_;
        const std::size_t given = std::min({size, most, rest_.size()});
        ASAN_UNPOISON_MEMORY_REGION(buffer, given);
        std::copy_n(rest_.data(), given, buffer);
        rest_.remove_prefix(given);
        ASAN_POISON_MEMORY_REGION(buffer + given, size - given);
        return given;
    }

    // The source as the readers take it; the source must outlive the reading.
    ByteSource Reads() {
        return [this](char* buffer, std::size_t size) { return (*this)(buffer, size); };
    }

private:
    std::string_view rest_;
    std::size_t pieceSize_;
    std::size_t chunkSize_;
    std::size_t reads_ = 0;
};

// The name the failures of a reading from memory carry.
inline const std::string kMemoryName = "fuzz input";

// Lines as one string of their bytes and where each ends: a list of thousands of short lines
// costs two allocations, not one per line.
struct LineList {
    std::string bytes;
    std::vector<std::size_t> ends;

    void Add(std::string_view line) {
        bytes.append(line);
        ends.push_back(bytes.size());
    }
    [[nodiscard]] std::size_t Count() const noexcept { return ends.size(); }
    [[nodiscard]] std::string_view operator[](std::size_t i) const {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(start, ends[i] - start);
    }
    bool operator==(const LineList&) const = default;
};

// The scramble written out on its own, so that the oracles below share no code with what they
// check: every byte has its top bit flipped.
inline char Flip(char c) noexcept {
    return static_cast<char>(static_cast<unsigned char>(c) ^ 0x80u);
}

inline bool IsBlank(std::string_view line) {
    for (const char c : line) {
        if (c != ' ') {
            return false;
        }
    }
    return true;
}

// Which lines the reference readings below keep.
enum class Keep { AllLines, Entries };

// The line rules written out the plainest way, byte by byte, as the oracle the splitter must
// agree with: two raw carriage returns in a row are one byte of the line; a single one ends the
// line and takes a line feed right after it along; the end of the file ends a last line that
// has bytes. The lines are unscrambled and follow the lines `before`; as entries, only those
// that are not blank are kept. The list ends at `most` lines.
inline LineList ReferenceLines(std::string_view raw, std::size_t most = SIZE_MAX,
                               Keep keep = Keep::AllLines, LineList before = {}) {
    LineList lines = std::move(before);
    // Written by index into room made once: the oracle runs on every input, and a push_back per
    // byte is slow under the sanitizers.
    std::size_t used = lines.bytes.size();
    lines.bytes.resize(used + raw.size());
    char* const out = lines.bytes.data();
    bool open = false;
    std::size_t start = used;
    const auto endLine = [&] {
        if (keep == Keep::Entries && IsBlank(std::string_view(out + start, used - start))) {
            used = start;
        } else {
            lines.ends.push_back(used);
        }
        start = used;
        open = false;
    };
    for (std::size_t i = 0; i < raw.size() && lines.Count() < most; ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\r') {
            out[used++] = Flip('\r');
            open = true;
            ++i;
            continue;
        }
        if (raw[i] == '\r') {
            endLine();
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
            continue;
        }
        out[used++] = Flip(raw[i]);
        open = true;
    }
    if (open && lines.Count() < most) {
        endLine();
    }
    lines.bytes.resize(used);
    return lines;
}

// The entries a database of these bytes holds: its lines that are not blank once unscrambled,
// after the entries `before`.
inline LineList ReferenceEntries(std::string_view raw, LineList before = {}) {
    return ReferenceLines(raw, SIZE_MAX, Keep::Entries, std::move(before));
}

// The bytes one line of this text takes in a file, by the same rules: scrambled, each carriage
// return doubled, then CR LF.
inline std::string ReferenceLine(std::string_view text) {
    std::string line;
    for (const char c : text) {
        line.push_back(Flip(c));
        if (Flip(c) == '\r') {
            line.push_back('\r');
        }
    }
    return line + "\r\n";
}

// Any bytes as a list of entries of any bytes: each entry is a length byte and that many bytes.
inline std::vector<std::string> EntriesFrom(std::string_view raw) {
    std::vector<std::string> entries;
    while (!raw.empty()) {
        const std::size_t length =
            std::min<std::size_t>(static_cast<unsigned char>(raw[0]), raw.size() - 1);
        entries.emplace_back(raw.substr(1, length));
        raw.remove_prefix(1 + length);
    }
    return entries;
}

// A list that keeps its entries as the oracle does, so that the check is one comparison, and
// that holds the load to the list's rules: appends only inside the bracket, no entry dropped
// after a load that succeeds.
class RecordingList final : public EntryList {
public:
    void Append(std::string_view entry) override { entries_.Add(entry); }
    [[nodiscard]] std::size_t Count() const override { return entries_.Count(); }
    [[nodiscard]] std::string_view EntryAt(std::size_t index) const override {
        return entries_[index];
    }
    void AppendPiece(std::string_view piece) override {
        if (!appending_) {
            std::abort();
        }
        entries_.bytes.append(piece);
    }
    void EndEntry() override {
        if (!appending_) {
            std::abort();
        }
        entries_.ends.push_back(entries_.bytes.size());
    }
    void DropEntry() noexcept override { dropped_ = true; }
    void BeginAppending() override {
        if (appending_) {
            std::abort();
        }
        appending_ = true;
    }
    void EndAppending() override {
        if (!appending_) {
            std::abort();
        }
        appending_ = false;
    }

    // The entries, once the load is over and nothing of it was dropped.
    [[nodiscard]] const LineList& Entries() const {
        if (appending_ || dropped_) {
            std::abort();
        }
        return entries_;
    }

private:
    LineList entries_;
    bool appending_ = false;
    bool dropped_ = false;
};

// What a reading with a limit should give: the text, nothing (no line, no field), or too much.
struct Expected {
    enum class Kind { Text, Nothing, TooLong } kind = Kind::Nothing;
    std::string text;

    // Whether a reader's result is this one: the text, or a failure with the reason to match.
    [[nodiscard]] bool Matches(const Result<std::string>& got, std::errc nothing) const {
        switch (kind) {
        case Kind::Text:
            return got && *got == text;
        case Kind::Nothing:
            return !got && got.Error().code == std::make_error_code(nothing);
        case Kind::TooLong:
            return !got && got.Error().code == std::make_error_code(std::errc::file_too_large);
        }
        return false;
    }
};

// The field rules, likewise, byte by byte: spaces passed over, then up to a comma or a line-end
// byte, or in quotes up to the next quote; nothing but spaces is no field. The field is given
// as stored, still scrambled. Only the first `limit` bytes, and the one after them that may end
// the field, are looked at: a field whose end (the byte that ends it or the end of the file)
// lies past them is too long, as is a file of more than `limit` spaces.
inline Expected ReferenceField(std::string_view raw, std::size_t limit) {
    Expected expected;
    std::size_t i = 0;
    while (i < raw.size() && raw[i] == ' ') {
        ++i;
    }
    if (i == raw.size()) {
        expected.kind = raw.size() > limit ? Expected::Kind::TooLong : Expected::Kind::Nothing;
        return expected;
    }
    std::string field;
    if (raw[i] == '"') {
        for (++i; i < raw.size() && raw[i] != '"'; ++i) {
            field.push_back(raw[i]);
        }
    } else {
        for (; i < raw.size() && raw[i] != ',' && raw[i] != '\r' && raw[i] != '\n'; ++i) {
            field.push_back(raw[i]);
        }
    }
    if (i > limit) {
        expected.kind = Expected::Kind::TooLong;
        return expected;
    }
    expected.kind = Expected::Kind::Text;
    expected.text = std::move(field);
    return expected;
}

// The first line, unscrambled, when it is at most `limit` bytes long.
inline Expected ReferenceFirstLine(std::string_view raw, std::size_t limit) {
    const LineList lines = ReferenceLines(raw, 1);
    Expected expected;
    if (lines.Count() == 1) {
        expected.kind = lines[0].size() > limit ? Expected::Kind::TooLong : Expected::Kind::Text;
        if (expected.kind == Expected::Kind::Text) {
            expected.text = lines[0];
        }
    }
    return expected;
}

// A limit for the readers that have one, from a setting byte: small ones, so that inputs of a
// few KiB reach them, or the state files' own.
inline std::size_t LimitFrom(unsigned char setting, std::size_t stateTextLimit) {
    return setting == 0xFF ? stateTextLimit : setting;
}

} // namespace tessaryn::fuzz
