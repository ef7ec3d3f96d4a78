#pragma once

#include "core/ContentHash.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace tessaryn {

// The copying an in-place save and its rollback do, in pieces of one buffer the caller owns.
// Each gives 0 or the errno of the first failure.
inline constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;

// Everything of `from` from `fromAt` to its end, into `to` from `toAt`; `hash`, when given, is
// fed the bytes, and `copied` counts them.
int CopyBytes(int from, off_t fromAt, int to, off_t toAt, char* buffer, ContentHash* hash,
              std::uint64_t& copied) noexcept;

// Everything of `from` from `fromAt` over the whole of `to`: written from its start, cut to
// that length and flushed.
int CopyOver(int from, off_t fromAt, int to, char* buffer) noexcept;

// Feeds `hash` everything of `fd` from `from` to its end.
int HashFrom(int fd, off_t from, char* buffer, ContentHash& hash) noexcept;

} // namespace tessaryn
