#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tessaryn {

// Entries and paths are bytes from end to end; these are the only places where they meet
// text, at the widgets and at Qt's file functions.

// What the user sees for an entry's or a path's bytes: UTF-8 where they are valid UTF-8, and
// otherwise Windows-1252, the code page most old databases were written in.
[[nodiscard]] QString DisplayText(std::string_view bytes);

// A path as a message shows it: whole up to `maxBytes`, otherwise an ellipsis and its last
// bytes, cut at a character boundary, so the file's name still shows. Read as DisplayText reads
// it; the bytes before the kept part are never copied or decoded, whatever their number.
[[nodiscard]] QString DisplayPathEnd(std::string_view bytes, std::size_t maxBytes);

// A path as Qt's file dialogs and file functions take it, and a path they hand back as the
// bytes the file system knows it by.
[[nodiscard]] QString QtPath(std::string_view bytes);
[[nodiscard]] std::string PathBytes(const QString& path);

} // namespace tessaryn
