#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaryn {

// A 64-bit fingerprint of bytes fed in pieces of any size: the same bytes give the same value
// however they are split. It tells a file's content from another's after a crash; it is no
// defence against anyone who wants two contents to look alike.
class ContentHash {
public:
    void Add(std::string_view bytes) noexcept;
    [[nodiscard]] std::uint64_t Value() const noexcept;
    [[nodiscard]] std::uint64_t Length() const noexcept { return length_; }

    static std::uint64_t Of(std::string_view bytes) noexcept;

private:
    static constexpr std::size_t kStripe = 32;

    void AddStripe(const unsigned char* stripe) noexcept;

    std::uint64_t lanes_[4] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL,
                               0x27D4EB2F165667C5ULL};
    unsigned char pending_[kStripe] = {};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0;
};

} // namespace tessaryn
