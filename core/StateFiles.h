#pragma once

#include "core/Result.h"

#include <string>
#include <string_view>

namespace tessaryn {

// The first-run marker is put into the application folder from outside; the program only ever
// writes the later-run text over it.
inline constexpr std::string_view kFirstRunText = "Die Anwendung wird zum Ersten Mal gestartet!";
inline constexpr std::string_view kLaterRunText =
    "Die Anwendung wird nicht zum Ersten Mal gestartet!";

// One text, scrambled, followed by a line end: the form of Cmd.dat and QUOVA.dat.
Result<void> WriteScrambledLine(const std::string& path, std::string_view text);

// The hand-off text: the whole first line of Cmd.dat, unscrambled. Reading the first field
// instead would cut a path at any byte that scrambles to a comma, quote or line feed. An empty
// file holds no line, which is a failure of its own.
Result<std::string> ReadHandOffText(const std::string& path);

// The first field of QUOVA.dat, unscrambled; see ReadFirstField for a file without one.
Result<std::string> ReadMarkerText(const std::string& path);

// Compared without regard to letter case, as the main window compares all texts.
[[nodiscard]] bool IsFirstRunText(std::string_view text) noexcept;

} // namespace tessaryn
