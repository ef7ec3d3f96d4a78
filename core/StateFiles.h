#pragma once

#include "core/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaryn {

// The first-run marker is put into the application folder from outside; the program only ever
// writes the later-run text over it.
inline constexpr std::string_view kFirstRunText = "Die Anwendung wird zum Ersten Mal gestartet!";
inline constexpr std::string_view kLaterRunText =
    "Die Anwendung wird nicht zum Ersten Mal gestartet!";

// The most of Cmd.dat or QUOVA.dat that is read. No path the system can open (4 KiB) and neither
// marker text comes near it; a file with more, planted or broken, holds no text for the program,
// and reading it costs no more than this however large it is.
inline constexpr std::size_t kStateTextLimit = 64 * 1024;

// One text, scrambled, followed by a line end: the form of Cmd.dat and QUOVA.dat.
Result<void> WriteScrambledLine(const std::string& path, std::string_view text);
// The bytes WriteScrambledLine() writes. May throw std::bad_alloc.
[[nodiscard]] std::string ScrambledLine(std::string_view text);

// The hand-off text: the whole first line of Cmd.dat, unscrambled. Reading the first field
// instead would cut a path at any byte that scrambles to a comma, quote or line feed. An empty
// file holds no line, which is a failure of its own; so is a line longer than kStateTextLimit.
Result<std::string> ReadHandOffText(const std::string& path);

// The first field of QUOVA.dat, unscrambled; see ReadFirstField for a file without one. A field
// that does not end within kStateTextLimit bytes counts as none.
Result<std::string> ReadMarkerText(const std::string& path);

// Compared without regard to letter case, as the main window compares all texts.
[[nodiscard]] bool IsFirstRunText(std::string_view text) noexcept;

} // namespace tessaryn
