#include "core/Crypt.h"

namespace tessaryn {

namespace {

// Below the offset a byte gains 128, above it loses 128; the offset itself becomes 0. All three
// cases are the same flip of the top bit, which makes the transform its own inverse for every
// byte and lets the compiler vectorise the loop.
constexpr unsigned char CryptByte(unsigned char code) noexcept {
    return static_cast<unsigned char>(code ^ kScrambleOffset);
}

} // namespace

void CryptCopy(const char* __restrict source, std::size_t size, char* __restrict target) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(source);
    auto* out = reinterpret_cast<unsigned char*>(target);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = CryptByte(in[i]);
    }
}

void CryptInPlace(char* data, std::size_t size) noexcept {
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = CryptByte(bytes[i]);
    }
}

std::string Crypt(std::string_view text) {
    std::string result(text.size(), '\0');
    CryptCopy(text.data(), text.size(), result.data());
    return result;
}

} // namespace tessaryn
