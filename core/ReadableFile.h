#pragma once

#include "core/FileError.h"
#include "core/UniqueFd.h"

#include <cstddef>
#include <string>
#include <variant>

namespace tessaryn {

// Opens a file for reading without ever blocking: a FIFO or a device would otherwise hang the
// program in open() or read(), so anything but a regular file is refused.
[[nodiscard]] std::variant<UniqueFd, FileError> OpenRegularFileForReading(const std::string& path);

// Reads up to size bytes, retrying on interruption. Returns the count, 0 at the end, or -errno.
[[nodiscard]] long ReadSome(int fd, char* buffer, std::size_t size) noexcept;

} // namespace tessaryn
