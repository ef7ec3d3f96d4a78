#include "databasewindow/SearchText.h"

#include "databasewindow/EntryListModel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaryn {

namespace {

constexpr char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every byte with ASCII letters in lower case.
constexpr std::array<unsigned char, 256> kFolded = [] {
    std::array<unsigned char, 256> folded{};
    for (std::size_t i = 0; i < folded.size(); ++i) {
        folded[i] = static_cast<unsigned char>(LowerAscii(static_cast<char>(i)));
    }
    return folded;
}();

// Whether `bytes`, ASCII letters folded to lower case, contain `lower` (ASCII, in lower case).
// memchr finds the candidates for the first letter, in either case, many bytes at a time.
bool ContainsFolded(std::string_view bytes, std::string_view lower) {
    if (bytes.size() < lower.size()) {
        return false;
    }
    const char* const text = bytes.data();
    const char first = lower.front();
    const char firstUpper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : first;
    const std::size_t end = bytes.size() - lower.size() + 1; // candidates start before this
    std::size_t from = 0;
    while (from < end) {
        const auto* found = static_cast<const char*>(std::memchr(text + from, first, end - from));
        std::size_t at = found == nullptr ? end : static_cast<std::size_t>(found - text);
        if (firstUpper != first) {
            const auto* upper =
                static_cast<const char*>(std::memchr(text + from, firstUpper, at - from));
            if (upper != nullptr) {
                at = static_cast<std::size_t>(upper - text);
            }
        }
        if (at == end) {
            return false;
        }
        std::size_t k = 1;
        while (k < lower.size() && kFolded[static_cast<unsigned char>(text[at + k])] ==
                                       static_cast<unsigned char>(lower[k])) {
            ++k;
        }
        if (k == lower.size()) {
            return true;
        }
        from = at + 1;
    }
    return false;
}

// The Kelvin sign (E2 84 AA) folds to "k" and the long s (C5 BF) to "s"; no other letter
// outside ASCII folds to an ASCII one.
bool HasLetterFoldingToAscii(std::string_view bytes) {
    return bytes.find("\xe2\x84\xaa") != std::string_view::npos ||
           bytes.find("\xc5\xbf") != std::string_view::npos;
}

// Rows are shown cut at 4 KiB; a match must be in what the row shows.
constexpr std::size_t kShownBytes = 4096;

// Entries are looked at in groups this large: a group whose bytes fit in what one row shows
// holds no entry cut short, so its bytes are swept whole.
constexpr std::size_t kGroup = 32;

unsigned char Byte(const char* bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Which bits turn a lower-case ASCII letter's upper case into it: 0x20 for a letter, none for
// any other byte, which then only matches itself.
unsigned char CaseMask(char lower) {
    return (lower >= 'a' && lower <= 'z') ? 0x20 : 0x00;
}

} // namespace

SearchText::SearchText(const QString& text) : text_(text) {
    ascii_ = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii_) {
        for (QChar c : text) {
            lower_.push_back(LowerAscii(static_cast<char>(c.unicode())));
        }
    }
    if (!lower_.empty()) {
        first_ = static_cast<unsigned char>(lower_.front());
        firstMask_ = CaseMask(lower_.front());
        // A text of one letter has no second one: every byte passes (b | 0xFF) == 0xFF.
        second_ = lower_.size() > 1 ? static_cast<unsigned char>(lower_[1]) : 0xFF;
        secondMask_ = lower_.size() > 1 ? CaseMask(lower_[1]) : 0xFF;
        last_ = static_cast<unsigned char>(lower_.back());
        lastMask_ = CaseMask(lower_.back());
    }
}

bool SearchText::In(std::string_view entry) const {
    if (text_.isEmpty()) {
        return true;
    }
    // Typed text is nearly always ASCII. Then comparing bytes gives what decoding would, at a
    // fraction of the cost: UTF-8 and Windows-1252 both show ASCII bytes as themselves, and
    // only two letters outside ASCII fold to ASCII ones, which send the entry the slow way.
    const std::string_view shown = entry.substr(0, std::min(entry.size(), kShownBytes));
    if (ascii_) {
        if (ContainsFolded(shown, lower_)) {
            return true;
        }
        if (!HasLetterFoldingToAscii(shown)) {
            return false;
        }
    }
    return EntryListModel::ShownText(entry).contains(text_, Qt::CaseInsensitive);
}

std::size_t SearchText::FirstIn(const EntryRun& run) const {
    return Find<true>(run);
}

std::size_t SearchText::LastIn(const EntryRun& run) const {
    return Find<false>(run);
}

template <bool kFirst> std::size_t SearchText::FindEach(const EntryRun& run) const {
    const std::size_t count = run.Count();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = kFirst ? i : count - 1 - i;
        if (In(run.EntryAt(k))) {
            return k;
        }
    }
    return kNone;
}

// The bytes are swept for the places where the text could begin (its first and its last letter
// where they would be, in either case) and where one of the two letters that fold to ASCII
// begins; only the entries holding such a place are asked In(), which decides. A place in an
// entry's bytes past what its row shows is never swept, and a text that would run from one
// entry into the next is turned down by In(), which sees the one entry alone.
template <bool kFirst> std::size_t SearchText::Find(const EntryRun& run) const {
    if (!ascii_ || lower_.empty()) {
        return FindEach<kFirst>(run);
    }
    const std::size_t count = run.Count();
    const std::size_t limit = run.End();
    std::size_t found = kNone;
    std::size_t entry = 0;           // the entry of the last place looked at
    std::size_t decided = run.begin; // every entry before this byte has been decided
    // Sweeps [from, to); true once the first match is found.
    const auto sweep = [&](std::size_t from, std::size_t to) {
        from = std::max(from, decided);
        while (from < to) {
            const std::size_t at = NextCandidate(run.bytes, from, to, limit);
            if (at >= to) {
                break;
            }
            entry = static_cast<std::size_t>(
                std::upper_bound(run.ends.begin() + static_cast<std::ptrdiff_t>(entry),
                                 run.ends.end(), at) -
                run.ends.begin());
            if (In(run.EntryAt(entry))) {
                found = entry;
                if (kFirst) {
                    return true;
                }
            }
            from = run.ends[entry];
        }
        decided = std::max(decided, from);
        return false;
    };
    // Consecutive shown bytes are swept as one range.
    std::size_t rangeFrom = run.begin;
    std::size_t rangeTo = run.begin;
    const auto add = [&](std::size_t from, std::size_t to) {
        if (from != rangeTo) {
            if (sweep(rangeFrom, rangeTo)) {
                return true;
            }
            rangeFrom = from;
        }
        rangeTo = to;
        return false;
    };
    for (std::size_t group = 0; group < count; group += kGroup) {
        const std::size_t groupEnd = std::min(group + kGroup, count);
        const std::size_t groupStart = run.Start(group);
        if (run.ends[groupEnd - 1] - groupStart <= kShownBytes) {
            if (add(groupStart, run.ends[groupEnd - 1])) {
                return found;
            }
            continue;
        }
        for (std::size_t k = group; k < groupEnd; ++k) {
            const std::size_t start = run.Start(k);
            if (add(start, std::min(run.ends[k], start + kShownBytes))) {
                return found;
            }
        }
    }
    sweep(rangeFrom, rangeTo);
    return found;
}

// Whether the bytes at `at` are the text, ASCII letters folded, or begin one of the two letters
// that fold to ASCII ones.
bool SearchText::PlaceHolds(const char* bytes, std::size_t at, std::size_t limit) const {
    const std::size_t n = lower_.size();
    if (at + n <= limit) {
        std::size_t k = 0;
        while (k < n && kFolded[Byte(bytes, at + k)] == static_cast<unsigned char>(lower_[k])) {
            ++k;
        }
        if (k == n) {
            return true;
        }
    }
    const unsigned char c = Byte(bytes, at);
    return at + 1 < limit && ((c == 0xE2 && Byte(bytes, at + 1) == 0x84) ||
                              (c == 0xC5 && Byte(bytes, at + 1) == 0xBF));
}

namespace {

// What a sweep compares at every place: the text's first, second and last letters, each as
// (byte | mask) == letter, and the first two bytes of the two letters that fold to ASCII ones.
struct Pattern {
    unsigned char first;
    unsigned char firstMask;
    unsigned char second;
    unsigned char secondMask;
    unsigned char last;
    unsigned char lastMask;
    std::size_t lastAt; // where the last one does
};

#if defined(__x86_64__) && defined(__GNUC__)
#define TESSARYN_SWEEP_AVX2 1

// Thirty-two places from q: the bits of those where the text or one of the letters may begin.
// Inlined into the sweep, which keeps the constants in registers.
__attribute__((target("avx2"), always_inline)) inline std::uint32_t PlacesAvx2(const Pattern& p,
                                                                               const char* q) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
    const __m256i lastHere = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + p.lastAt));
    const __m256i text = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_cmpeq_epi8(
                _mm256_or_si256(here, _mm256_set1_epi8(static_cast<char>(p.firstMask))),
                _mm256_set1_epi8(static_cast<char>(p.first))),
            _mm256_cmpeq_epi8(
                _mm256_or_si256(after, _mm256_set1_epi8(static_cast<char>(p.secondMask))),
                _mm256_set1_epi8(static_cast<char>(p.second)))),
        _mm256_cmpeq_epi8(
            _mm256_or_si256(lastHere, _mm256_set1_epi8(static_cast<char>(p.lastMask))),
            _mm256_set1_epi8(static_cast<char>(p.last))));
    const __m256i letters = _mm256_or_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8(static_cast<char>(0xE2))),
                         _mm256_cmpeq_epi8(after, _mm256_set1_epi8(static_cast<char>(0x84)))),
        _mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8(static_cast<char>(0xC5))),
                         _mm256_cmpeq_epi8(after, _mm256_set1_epi8(static_cast<char>(0xBF)))));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(text, letters)));
}

// Sweeps 64 places a step while a step's loads stay inside `limit`; returns where it stopped:
// at a place `holds` accepts (`found` set), or where fewer than 64 places are left.
template <typename Holds>
__attribute__((target("avx2"))) std::size_t
SweepAvx2(const Pattern& p, const char* bytes, std::size_t at, std::size_t to, std::size_t limit,
          const Holds& holds, bool& found) {
    const std::size_t reach = std::max<std::size_t>(p.lastAt, 1) + 64;
    while (at + 64 <= to && at + reach <= limit) {
        std::uint64_t bits = PlacesAvx2(p, bytes + at) |
                             (static_cast<std::uint64_t>(PlacesAvx2(p, bytes + at + 32)) << 32);
        while (bits != 0) {
            const std::size_t place = at + static_cast<std::size_t>(__builtin_ctzll(bits));
            if (holds(place)) {
                found = true;
                return place;
            }
            bits &= bits - 1;
        }
        at += 64;
    }
    return at;
}
#endif

} // namespace

std::size_t SearchText::NextCandidate(const char* bytes, std::size_t from, std::size_t to,
                                      std::size_t limit) const {
    const std::size_t n = lower_.size();
    // The text's first, second and last letters are compared at every place at once.
    const Pattern pattern{first_, firstMask_, second_, secondMask_, last_, lastMask_, n - 1};
    const auto holds = [&](std::size_t place) { return PlaceHolds(bytes, place, limit); };
    std::size_t at = from;
#if defined(TESSARYN_SWEEP_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        bool found = false;
        at = SweepAvx2(pattern, bytes, at, to, limit, holds, found);
        if (found) {
            return at;
        }
    }
#endif
#if defined(__SSE2__)
    const __m128i firstMask = _mm_set1_epi8(static_cast<char>(firstMask_));
    const __m128i first = _mm_set1_epi8(static_cast<char>(first_));
    const __m128i secondMask = _mm_set1_epi8(static_cast<char>(secondMask_));
    const __m128i secondLetter = _mm_set1_epi8(static_cast<char>(second_));
    const __m128i lastMask = _mm_set1_epi8(static_cast<char>(lastMask_));
    const __m128i last = _mm_set1_epi8(static_cast<char>(last_));
    const __m128i kelvin1 = _mm_set1_epi8(static_cast<char>(0xE2));
    const __m128i kelvin2 = _mm_set1_epi8(static_cast<char>(0x84));
    const __m128i longS1 = _mm_set1_epi8(static_cast<char>(0xC5));
    const __m128i longS2 = _mm_set1_epi8(static_cast<char>(0xBF));
    // Sixteen places from p: the bits of those where the text or one of the letters may begin.
    const auto places = [&](const char* p) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i lastHere =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pattern.lastAt));
        const __m128i text = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(here, firstMask), first),
                          _mm_cmpeq_epi8(_mm_or_si128(after, secondMask), secondLetter)),
            _mm_cmpeq_epi8(_mm_or_si128(lastHere, lastMask), last));
        const __m128i letters = _mm_or_si128(
            _mm_and_si128(_mm_cmpeq_epi8(here, kelvin1), _mm_cmpeq_epi8(after, kelvin2)),
            _mm_and_si128(_mm_cmpeq_epi8(here, longS1), _mm_cmpeq_epi8(after, longS2)));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(text, letters)));
    };
    // Each step reads 32 bytes from `at`, from `at + 1` and from `at + n - 1`.
    const std::size_t reach = std::max<std::size_t>(n - 1, 1) + 32;
    while (at + 32 <= to && at + reach <= limit) {
        unsigned bits = places(bytes + at) | (places(bytes + at + 16) << 16);
        while (bits != 0) {
            const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(bits));
            if (holds(place)) {
                return place;
            }
            bits &= bits - 1;
        }
        at += 32;
    }
#endif
    for (; at < to; ++at) {
        const unsigned char c = Byte(bytes, at);
        const bool text = at + n <= limit && (c | firstMask_) == first_ &&
                          (at + 1 >= limit || (Byte(bytes, at + 1) | secondMask_) == second_) &&
                          (Byte(bytes, at + n - 1) | lastMask_) == last_;
        if ((text || c == 0xE2 || c == 0xC5) && holds(at)) {
            return at;
        }
    }
    return to;
}

} // namespace tessaryn
