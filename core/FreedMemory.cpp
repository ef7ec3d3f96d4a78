#include "core/FreedMemory.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaryn {

void MapLargeBlocksApart() noexcept {
#if defined(__GLIBC__)
    // Fixed, this also keeps the trim threshold at its default, 128 KiB.
    constexpr int kLargeBlock = 256 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

void ReturnFreedMemory() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace tessaryn
