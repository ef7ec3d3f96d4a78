#pragma once

#include <string_view>
#include <vector>

class QMimeData;

namespace tessaryn {

// Entries put on the clipboard, one a line, in three forms: the text a row shows (text/plain:
// byte for byte the entry wherever it is UTF-8), the absolute paths as file URLs made from
// their bytes (text/uri-list, exact for any name), and the bytes themselves, untouched, in a
// format of the program's own.
[[nodiscard]] QMimeData* MimeForPaths(const std::vector<std::string_view>& entries);

inline constexpr const char* kEntryBytesFormat = "application/x-tessaryn-entries";

} // namespace tessaryn
