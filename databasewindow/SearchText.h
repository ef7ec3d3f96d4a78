#pragma once

#include "core/EntryRun.h"

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaryn {

// The text a search looks for, prepared once per search: whether an entry, as its row shows it,
// contains it ignoring letter case, asked one entry at a time or of a whole run of entries.
class SearchText {
public:
    explicit SearchText(const QString& text);

    [[nodiscard]] bool In(std::string_view entry) const;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The first entry of the run that contains the text, or the last one; kNone for none. The
    // same entries In() finds, from a sweep through the run's bytes.
    [[nodiscard]] std::size_t FirstIn(const EntryRun& run) const;
    [[nodiscard]] std::size_t LastIn(const EntryRun& run) const;

private:
    template <bool kFirst> [[nodiscard]] std::size_t Find(const EntryRun& run) const;
    template <bool kFirst> [[nodiscard]] std::size_t FindEach(const EntryRun& run) const;
    // The first place in [from, to) where the text starts, or one of the letters outside ASCII
    // that fold to ASCII ones; `to` when there is none. Reads up to `limit`.
    [[nodiscard]] std::size_t NextCandidate(const char* bytes, std::size_t from, std::size_t to,
                                            std::size_t limit) const;
    [[nodiscard]] bool PlaceHolds(const char* bytes, std::size_t at, std::size_t limit) const;

    QString text_;
    bool ascii_ = false;
    std::string lower_; // the text in lower case, when it is ASCII
    // A byte b is the text's first (second, last) letter in either case when (b | mask) == letter.
    unsigned char first_ = 0;
    unsigned char firstMask_ = 0;
    unsigned char second_ = 0;
    unsigned char secondMask_ = 0;
    unsigned char last_ = 0;
    unsigned char lastMask_ = 0;
};

} // namespace tessaryn
