/*
 * Gives out memory blocks, choosing by size between operator new and a mapping aligned to 2 MiB. A
 * flag for each thread, set and restored by HugePagesWanted, decides whether a mapping is also
 * advised to use huge pages.
 */
#include "core/HugePages.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace tessaryn {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

std::size_t MappedLength(std::size_t bytes) {
    // Rounds up to whole pages: 2,097,153 bytes become 2,101,248.
    return (bytes + kPage - 1) & ~(kPage - 1);
}

thread_local bool hugePagesWanted = false;

} // namespace

// The earlier value is kept and put back, so an inner object's end does not switch off an outer
// one.
HugePagesWanted::HugePagesWanted() noexcept : outer_(hugePagesWanted) {
    hugePagesWanted = true;
}

HugePagesWanted::~HugePagesWanted() {
    hugePagesWanted = outer_;
}

void* AllocateHugePageBlock(std::size_t bytes) {
    if (bytes < kHugePage) {
        return ::operator new(bytes);
    }
    const std::size_t length = MappedLength(bytes);
    // Close to SIZE_MAX the rounding wraps to a small number, which the first test catches.
    if (length < bytes || length > SIZE_MAX - kHugePage) {
        throw std::bad_alloc();
    }
    // A huge page more than needed, so that a 2 MiB boundary lies in it; the rest is unmapped.
    void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // A start 1 MiB past a boundary moves up by 1 MiB.
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    const std::uintptr_t end = aligned + length;
    if (start + length + kHugePage > end) {
        ::munmap(reinterpret_cast<void*>(end), start + length + kHugePage - end);
    }
    auto* block = reinterpret_cast<void*>(aligned);
    if (hugePagesWanted) {
        // Only advice: where it is refused the block is in 4 KiB pages.
        ::madvise(block, length, MADV_HUGEPAGE);
    }
    return block;
}

void FreeHugePageBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    // The size alone tells the two kinds apart, so it must match the allocation's.
    if (bytes < kHugePage) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, MappedLength(bytes));
}

} // namespace tessaryn
