#pragma once

#include "core/LineFormat.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tessaryn {

// A file may grow while it is read, but by no more than this past the size it had when it was
// opened: one that gives more does not end where it says (a /proc file says 0 bytes and may go on
// until memory runs out), so it is cut here and the read fails with FileDoesNotEnd().
inline constexpr std::uint64_t kGrowthAllowance = std::uint64_t{64} << 20;

// Line reading, by the rules of LineFormat.h: the end of the file ends the last line, and a
// line end at the very end adds no empty line. The file is read in chunks and unscrambled chunk
// by chunk, so a line end is searched for in its unscrambled form. The lines go to `lines` in
// pieces, or whole to a handler.
Result<void> ReadScrambledLines(const std::string& path, LinePieces& lines);
Result<void> ReadScrambledLines(const std::string& path, const LineHandler& onLine);

// The first line of the file, unscrambled, when it is at most `limit` bytes long. A file without
// a line fails with LineMissing(), a longer line with TooLongFor(); neither reads more than about
// twice the limit, whatever the file holds.
Result<std::string> ReadFirstLine(const std::string& path, std::size_t limit);

// Field reading: the first field of the file, as stored (still scrambled). Leading spaces are
// passed over; the field ends at a comma, carriage return, line feed or the end of the file, or,
// when it starts with a double quote, at the next double quote. A file that is empty or holds
// only spaces holds no field: that is a failure of its own, FieldMissing(). Only the first
// `limit` bytes are looked at: a field that does not end within them fails with TooLongFor().
Result<std::string> ReadFirstField(const std::string& path, std::size_t limit);

// Where a reader takes its bytes: up to `size` of them into `buffer`, giving how many, 0 at the
// end. The readers above take them from the file; the same readers over another source, read
// into a buffer of `chunkSize` bytes, let the fuzz targets hand a file over from memory in
// pieces of their choosing, down to one byte, so that a cut falls anywhere. `name` stands for
// the file in failures.
using ByteSource = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;
Result<void> ReadScrambledLines(const ByteSource& source, std::size_t chunkSize,
                                const std::string& name, LinePieces& lines);
Result<void> ReadScrambledLines(const ByteSource& source, std::size_t chunkSize,
                                const std::string& name, const LineHandler& onLine);
Result<std::string> ReadFirstLine(const ByteSource& source, std::size_t chunkSize,
                                  const std::string& name, std::size_t limit);
Result<std::string> ReadFirstField(const ByteSource& source, std::size_t chunkSize,
                                   const std::string& name, std::size_t limit);

// The failures of the readers above when the file holds no field, no line, more than the limit,
// or more than it said.
[[nodiscard]] FileError FieldMissing(const std::string& path);
[[nodiscard]] FileError LineMissing(const std::string& path);
[[nodiscard]] FileError TooLongFor(const std::string& path);
[[nodiscard]] FileError FileDoesNotEnd(const std::string& path);

} // namespace tessaryn
