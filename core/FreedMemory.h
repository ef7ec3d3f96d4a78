#pragma once

namespace tessaryn {

// Gives every large block (a list's chunks and their offsets, the read and write buffers) a
// mapping of its own, returned to the system whole when the block is freed. Left to itself,
// glibc raises its threshold for that after the first such free and serves later blocks from
// its heaps; the top of a heap that another thread than the first one filled (the load's) is
// never trimmed, so megabytes stayed resident after a list of millions had gone. Called once,
// at the start of the program, before any thread.
void MapLargeBlocksApart() noexcept;

// Hands the system back the memory the allocator keeps after large frees: glibc returns freed
// memory only from the top of a heap, so freed blocks below live ones stay resident until this
// is called. It costs a walk over the free memory, so it belongs after a large free, not after
// every one.
void ReturnFreedMemory() noexcept;

} // namespace tessaryn
