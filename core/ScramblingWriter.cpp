/*
 * Lines pass from WriteLine through AppendDoubled into buffer_ still unscrambled. HandOn scrambles
 * a full buffer and hands it to a WriteBehind, which is created the first time this happens.
 * Finish must come last, because it alone scrambles and writes what buffer_ still holds.
 */
#include "core/ScramblingWriter.h"

#include "core/LineFormat.h"

#include <algorithm>
#include <cstring>

namespace tessaryn {

ScramblingWriter::ScramblingWriter(const ByteSink& sink, std::string name)
    : sink_(sink), name_(std::move(name)) {}

Result<void> ScramblingWriter::WriteLine(std::string_view text) {
    while (!text.empty()) {
        // A piece may grow to twice its size where carriage returns are doubled.
        if (kWriteChunk - buffer_.size() < 2) {
            if (auto handed = HandOn(); !handed) {
                return handed;
            }
        }
        // Half the free room, as every byte may double: with 7 bytes free at most 3 are taken,
        // growing to 6 at worst. The check above leaves at least 2 free, so each turn takes at
        // least one byte.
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
    // Appended directly, since AppendDoubled would double its first byte.
    buffer_.append(kUnscrambledLineEnd);
    return {};
}

Result<void> ScramblingWriter::Finish() {
    CryptInPlace(buffer_.data(), buffer_.size());
    // No buffer ever filled, so the sink is called on this thread and no second one is started.
    if (!behind_) {
        return sink_(buffer_);
    }
    if (auto handed = behind_->Hand(buffer_); !handed) {
        return handed;
    }
    return behind_->Finish();
}

Result<void> ScramblingWriter::HandOn() {
    CryptInPlace(buffer_.data(), buffer_.size());
    if (!behind_) {
        behind_.emplace(sink_, name_);
    }
    return behind_->Hand(buffer_);
}

void ScramblingWriter::AppendDoubled(std::string_view text) {
    for (;;) {
        const void* found = std::memchr(text.data(), kBecomesCarriageReturn, text.size());
        if (found == nullptr) {
            buffer_.append(text);
            return;
        }
        // Counts the found byte too: found at index 2, three bytes are copied, then its second
        // copy is added.
        const auto through =
            static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
        buffer_.append(text.substr(0, through));
        buffer_.push_back(kBecomesCarriageReturn);
        text.remove_prefix(through);
    }
}

void ScramblingWriter::MakeRoom(std::size_t bytes) {
    const std::size_t need = buffer_.size() + bytes;
    if (need > buffer_.capacity()) {
        // The callers keep `need` within kWriteChunk, so the cap never cuts below it.
        buffer_.reserve(std::min(kWriteChunk, std::max(need, 2 * buffer_.capacity())));
    }
}

Result<void> ScramblingWriter::WriteAll(const ByteSink& sink, const std::string& name,
                                        const EntryList& list) {
    ScramblingWriter writer(sink, name);
    const std::size_t count = list.Count();
    for (std::size_t i = 0; i < count; ++i) {
        if (auto written = writer.WriteLine(list.EntryAt(i)); !written) {
            return written;
        }
    }
    return writer.Finish();
}

} // namespace tessaryn
