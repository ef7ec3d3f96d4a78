#pragma once

#include "core/Result.h"
#include "core/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaryn {

// Opens a file for reading without ever blocking: a FIFO or a device would otherwise hang the
// program in open() or read(), so anything but a regular file is refused. `size`, where given,
// takes the file's size as it was opened.
Result<UniqueFd> OpenRegularFileForReading(const std::string& path, std::uint64_t* size = nullptr);

// Reads up to size bytes of the file opened from path, retrying on interruption. Gives the
// count, 0 at the end.
Result<std::size_t> ReadSome(const UniqueFd& fd, const std::string& path, char* buffer,
                             std::size_t size);

} // namespace tessaryn
