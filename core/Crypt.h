#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaryn {

// The fixed amount by which every byte is moved. With 128 the moves "below: add" and
// "above: subtract" both stay inside 0..255 and undo themselves.
inline constexpr unsigned char kScrambleOffset = 128;

// Scrambles or unscrambles a text; the same call serves both directions.
[[nodiscard]] std::string Crypt(std::string_view text);

// The same transform over a raw range, for the loaders and savers that work on whole buffers.
void CryptInPlace(char* data, std::size_t size) noexcept;
void CryptCopy(const char* source, std::size_t size, char* target) noexcept;

} // namespace tessaryn
