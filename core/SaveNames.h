#pragma once

#include <string>
#include <string_view>

namespace tessaryn {

// The hidden names a save gives its files beside the file it saves, all derived from that
// file's name, so that a later open finds them without looking at anything else.

// The start of every temporary file's name; six random letters or digits follow. It borrows
// only the start of a long name: the whole of a name near the system's length limit would leave
// no room for the rest.
std::string TemporaryPrefix(const std::string& name);

// Whether `candidate` is a temporary file of a save of the file called `name`.
[[nodiscard]] bool IsTemporaryOf(std::string_view candidate, const std::string& name);

// The one name the rollback journal of an in-place save of `name` has.
std::string JournalName(const std::string& name);

// Whether `candidate` has the form of a journal's name, whichever file's it is.
[[nodiscard]] bool IsJournalName(std::string_view candidate);

// The letters the random part of a temporary file's name is drawn from.
inline constexpr std::string_view kTemporaryLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr std::size_t kTemporaryRandomLength = 6;

} // namespace tessaryn
