#pragma once

#include <cstddef>

namespace tessaryn {

// Asks the system for 2 MiB pages over the whole 2 MiB pages inside [data, data + bytes).
// Filling tens of megabytes of fresh memory in 4 KiB pages spends more time in page faults
// than in copying; huge pages, where the system offers them on request, cut that to a few.
// Only advice: where it is refused nothing changes.
void AdviseHugePages(const void* data, std::size_t bytes) noexcept;

} // namespace tessaryn
