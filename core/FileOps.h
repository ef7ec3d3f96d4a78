#pragma once

#include "core/Result.h"

#include <cstdint>
#include <string>

namespace tessaryn {

// Creates one folder; an existing folder counts as a failure too, which start-up passes over.
Result<void> CreateFolder(const std::string& path);

// Deletes a file (a link itself, not its target); a folder is refused.
Result<void> DeleteFile(const std::string& path);

// Whether something exists at the path; the failure says why not.
Result<void> CheckExists(const std::string& path);

// The true size of a regular file, 64-bit; anything else is a failure.
Result<std::uint64_t> FileSizeOf(const std::string& path);

} // namespace tessaryn
