#include "core/SaveNames.h"

#include "core/ContentHash.h"

#include <climits>
#include <cstdio>

namespace tessaryn {

namespace {

constexpr std::size_t kBorrowedNameLength = 64;
// The program's own mark, so that a user's file such as ".list.dtb.backup" never looks like one.
constexpr std::string_view kTemporaryTag = ".tessaryn-";
constexpr std::string_view kJournalTag = ".tessaryn-journal";

} // namespace

std::string TemporaryPrefix(const std::string& name) {
    return "." + name.substr(0, kBorrowedNameLength) + std::string(kTemporaryTag);
}

bool IsTemporaryOf(std::string_view candidate, const std::string& name) {
    const std::string prefix = TemporaryPrefix(name);
    if (candidate.size() != prefix.size() + kTemporaryRandomLength ||
        candidate.substr(0, prefix.size()) != prefix) {
        return false;
    }
    return candidate.substr(prefix.size()).find_first_not_of(kTemporaryLetters) ==
           std::string_view::npos;
}

bool IsJournalName(std::string_view candidate) {
    return candidate.size() > kJournalTag.size() + 1 && candidate.front() == '.' &&
           candidate.ends_with(kJournalTag);
}

std::string JournalName(const std::string& name) {
    std::string whole = "." + name + std::string(kJournalTag);
    if (whole.size() <= NAME_MAX) {
        return whole;
    }
    // Too long with the tag: the start of the name and a fingerprint of all of it.
    char fingerprint[17];
    std::snprintf(fingerprint, sizeof fingerprint, "%016llx",
                  static_cast<unsigned long long>(ContentHash::Of(name)));
    return "." + name.substr(0, kBorrowedNameLength) + "." + fingerprint + std::string(kJournalTag);
}

} // namespace tessaryn
