#pragma once

#include "core/FileError.h"

#include <cstdint>
#include <string>
#include <variant>

namespace tessaryn {

// Creates one folder; an existing folder counts as a failure too, which start-up passes over.
[[nodiscard]] FileFailure CreateFolder(const std::string& path);

// Deletes a file (a link itself, not its target); a folder is refused.
[[nodiscard]] FileFailure DeleteFile(const std::string& path);

// Whether something exists at the path; the failure says why not.
[[nodiscard]] FileFailure CheckExists(const std::string& path);

// The true size of a regular file, 64-bit; anything else is a failure.
[[nodiscard]] std::variant<std::uint64_t, FileError> FileSizeOf(const std::string& path);

} // namespace tessaryn
