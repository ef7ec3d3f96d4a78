#pragma once

#include "core/LineFormat.h"
#include "core/Result.h"

#include <string>

namespace tessaryn {

// Line reading, by the rules of LineFormat.h: the end of the file ends the last line, and a
// line end at the very end adds no empty line. The file is read in chunks and unscrambled chunk
// by chunk, so a line end is searched for in its unscrambled form.
Result<void> ReadScrambledLines(const std::string& path, const LineHandler& onLine);

// Field reading: the first field of the file, as stored (still scrambled). Leading spaces are
// passed over; the field ends at a comma, carriage return, line feed or the end of the file, or,
// when it starts with a double quote, at the next double quote. A file that is empty or holds
// only spaces holds no field: that is a failure of its own, FieldMissing().
Result<std::string> ReadFirstField(const std::string& path);

// The failure of field reading when the file holds no field.
[[nodiscard]] FileError FieldMissing(const std::string& path);

} // namespace tessaryn
