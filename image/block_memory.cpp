// The kept block lives per thread, so images on different threads never share it.
// See block_memory.h for why a block is kept at all.
#include "image/block_memory.h"

#include <cstdlib>
#include <cstring>

namespace mirvak {

namespace {

// The kept block of this thread. The state itself has no destructor, so it stays
// usable until the thread's storage goes, and a separate guard frees the block when the
// thread's thread-local objects are torn down. That teardown may run before or after
// the destructors of static images: for the process's main thread, MinGW queues
// thread-local destructors with atexit the first time they are reached, which can be
// after a static image was constructed, so they run first. Once the guard has run,
// nothing is kept any more: released blocks are freed at once, and the guard's block is
// never freed a second time.
struct KeptBlock {
  uint8_t* block;
  size_t size;
  bool torn_down;
};

thread_local KeptBlock kept = {nullptr, 0, false};

struct KeptBlockGuard {
  ~KeptBlockGuard() {
    ReleaseKeptBlock();
    kept.torn_down = true;
  }
};

// Reached the first time a block is kept on a thread, which queues the guard's
// destructor for that thread's teardown.
void ArmKeptBlockGuard() {
  thread_local KeptBlockGuard guard;
  (void)guard;
}

uint8_t* FromMalloc(size_t size, bool zero) {
  return static_cast<uint8_t*>(zero ? std::calloc(size, 1) : std::malloc(size));
}

#ifdef MIRVAK_TEST_HOOKS
thread_local int64_t allocation_count = 0;
thread_local int64_t failing_allocation = 0;
#endif

}  // namespace

#ifdef MIRVAK_TEST_HOOKS
void FailBlockAllocation(int64_t fail_at) {
  allocation_count = 0;
  failing_allocation = fail_at;
}

int64_t BlockAllocationCount() { return allocation_count; }

size_t KeptBlockSize() { return kept.block != nullptr ? kept.size : 0; }
#endif

uint8_t* AllocateBlock(size_t size, bool zero) {
  if (size == 0) return nullptr;
#ifdef MIRVAK_TEST_HOOKS
  if (++allocation_count == failing_allocation) return nullptr;
#endif
  if (kept.block != nullptr && kept.size == size) {
    uint8_t* const block = kept.block;
    kept.block = nullptr;
    kept.size = 0;
    if (zero) std::memset(block, 0, size);
    return block;
  }
  uint8_t* block = FromMalloc(size, zero);
  if (block == nullptr && kept.block != nullptr) {
    ReleaseKeptBlock();
    block = FromMalloc(size, zero);
  }
  return block;
}

void ReleaseBlock(uint8_t* block, size_t size) {
  if (block == nullptr) return;
  if (size < kKeptBlockBytes || kept.torn_down) {
    std::free(block);
    return;
  }
  ArmKeptBlockGuard();
  std::free(kept.block);
  kept.block = block;
  kept.size = size;
}

void ReleaseKeptBlock() {
  std::free(kept.block);
  kept.block = nullptr;
  kept.size = 0;
}

}  // namespace mirvak
