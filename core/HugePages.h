#pragma once

#include <cstddef>

namespace tessaryn {

// Blocks of memory for the large runs of entries. Filling tens of megabytes of fresh memory in
// 4 KiB pages spends more time in page faults than in copying; 2 MiB pages, where the system
// offers them on request, cut that to a few. The system gives them only for whole 2 MiB pages
// of a mapping that no byte has touched yet, and the allocator's own large blocks start a few
// bytes into a mapping that lies anywhere, its header already written: only one of a 4 MiB
// chunk's two pages could be huge. So a block of at least one such page gets a mapping of its
// own that starts on a 2 MiB boundary, with the advice given before any byte is written.
// Smaller blocks come from the allocator as usual. Throws std::bad_alloc when no memory is left.
// Only blocks made while a HugePagesWanted lives on the thread get the advice.
[[nodiscard]] void* AllocateHugePageBlock(std::size_t bytes);
// Frees a block from AllocateHugePageBlock of the same `bytes`.
void FreeHugePageBlock(void* block, std::size_t bytes) noexcept;

// While one lives, the blocks this thread makes are asked for 2 MiB pages: for the rooms a load
// fills whole on its own threads. The blocks of the window's edits, splits and drops keep 4 KiB
// pages: to find a free 2 MiB page the system may first compact memory, which the window must
// never wait for.
class HugePagesWanted {
public:
    HugePagesWanted() noexcept;
    ~HugePagesWanted();
    HugePagesWanted(const HugePagesWanted&) = delete;
    HugePagesWanted& operator=(const HugePagesWanted&) = delete;

private:
    bool outer_;
};

// A standard allocator over these blocks, for the containers that hold a chunk's entries.
template <typename T> struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U> HugePageAllocator(const HugePageAllocator<U>& /*other*/) noexcept {}

    [[nodiscard]] T* allocate(std::size_t count) {
        return static_cast<T*>(AllocateHugePageBlock(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        FreeHugePageBlock(block, count * sizeof(T));
    }

    template <typename U> bool operator==(const HugePageAllocator<U>& /*other*/) const noexcept {
        return true;
    }
};

} // namespace tessaryn
