#pragma once

#include <string>
#include <sys/stat.h>

namespace tessaryn {

// The folder part of a path ("." for a bare name, "/" at the root) and the name part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// Where the open file lies, as the system knows it: the kernel's own answer for a descriptor we
// opened, not the text of any link. Empty when it cannot be told for sure.
std::string RealLocation(int fd);

[[nodiscard]] bool SameFile(const struct stat& a, const struct stat& b) noexcept;

// Makes the names in a folder durable: a file created, renamed or removed there.
void FlushFolder(const std::string& folder) noexcept;

} // namespace tessaryn
