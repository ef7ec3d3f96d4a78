#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tessaryn {

// Entries that lie back to back in one buffer, as a chunk holds them, so that a scan can go
// through their bytes in one sweep: entry k of the run spans [Start(k), ends[k]) of `bytes`.
// Valid until the list changes.
struct EntryRun {
    const char* bytes = nullptr;
    std::size_t begin = 0; // where the first entry starts
    std::span<const std::size_t> ends;

    [[nodiscard]] std::size_t Count() const noexcept { return ends.size(); }
    [[nodiscard]] std::size_t Start(std::size_t k) const noexcept {
        return k == 0 ? begin : ends[k - 1];
    }
    [[nodiscard]] std::size_t End() const noexcept { return ends.empty() ? begin : ends.back(); }
    [[nodiscard]] std::string_view EntryAt(std::size_t k) const noexcept {
        return {bytes + Start(k), ends[k] - Start(k)};
    }
};

} // namespace tessaryn
