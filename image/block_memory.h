// Memory for picture blocks. The saver frees a picture-sized block and allocates one
// of the same size on every tick; the heaps of Windows and Wine hand blocks that large
// out as fresh pages from the system and give them back on free, so every tick would
// pay a page fault per 4 KiB of picture. The last large block freed is kept for the next
// allocation of its size instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirvak {

// Blocks of this many bytes and more are kept when freed: 256 KiB, below the size from
// which the heaps take blocks straight from the system (about 512 KiB).
constexpr size_t kKeptBlockBytes = size_t{1} << 18;

// A block of size bytes (size > 0), zero-filled when zero is true, or nullptr when
// memory is short. It is the block last released on this thread when that one has the
// same size; otherwise it comes from malloc, after giving the kept block back first
// when malloc alone cannot find the memory.
uint8_t* AllocateBlock(size_t size, bool zero);
// Frees a block from AllocateBlock or malloc, size being at most its allocated size:
// keeps it for the next allocation when it is large (freeing the one kept before),
// frees it otherwise. nullptr is ignored.
void ReleaseBlock(uint8_t* block, size_t size);
// Frees the kept block, if any.
void ReleaseKeptBlock();

#ifdef MIRVAK_TEST_HOOKS
// Test builds only (the definition is never set for the programs we ship): counts the
// calls of AllocateBlock on this thread and makes the one numbered fail_at (from 1 after
// this call) return nullptr as if memory were short, kept block or not. 0 fails none.
void FailBlockAllocation(int64_t fail_at);
// Calls of AllocateBlock on this thread since the last FailBlockAllocation.
int64_t BlockAllocationCount();
// The size of the block kept on this thread, 0 when none is.
size_t KeptBlockSize();
#endif

}  // namespace mirvak
