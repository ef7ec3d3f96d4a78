#include "core/Crypt.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tessaryn {

namespace {

// Below the offset a byte gains 128, above it loses 128; the offset itself becomes 0. All three
// cases are the same flip of the top bit, which makes the transform its own inverse for every
// byte and lets a whole word of bytes be flipped at once.
constexpr unsigned char CryptByte(unsigned char code) noexcept {
    return static_cast<unsigned char>(code ^ kScrambleOffset);
}

// At -O2 the compiler keeps a byte loop scalar, a third of memcpy's speed on a large buffer;
// flipping eight bytes per step in 64-bit words reaches memory speed. Source and target may be
// the same buffer, since each word is read before it is written.
void CryptRange(const char* source, std::size_t size, char* target) noexcept {
    constexpr std::uint64_t kWordMask = 0x0101010101010101ULL * kScrambleOffset;
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    std::size_t i = 0;
    for (; i + 4 * kWord <= size; i += 4 * kWord) {
        std::array<std::uint64_t, 4> words;
        std::memcpy(words.data(), source + i, sizeof(words));
        for (std::uint64_t& word : words) {
            word ^= kWordMask;
        }
        std::memcpy(target + i, words.data(), sizeof(words));
    }
    for (; i < size; ++i) {
        target[i] = static_cast<char>(CryptByte(static_cast<unsigned char>(source[i])));
    }
}

} // namespace

void CryptCopy(const char* source, std::size_t size, char* target) noexcept {
    CryptRange(source, size, target);
}

void CryptInPlace(char* data, std::size_t size) noexcept {
    CryptRange(data, size, data);
}

std::string Crypt(std::string_view text) {
    std::string result(text.size(), '\0');
    CryptCopy(text.data(), text.size(), result.data());
    return result;
}

} // namespace tessaryn
