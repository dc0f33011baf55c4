// The kept block lives per thread, so images on different threads never share it.
#include "image/block_memory.h"

#include <cstdlib>
#include <cstring>

namespace mirvak {

namespace {

struct KeptBlock {
  uint8_t* block = nullptr;
  size_t size = 0;
  ~KeptBlock() { std::free(block); }
};

thread_local KeptBlock kept;

uint8_t* FromMalloc(size_t size, bool zero) {
  return static_cast<uint8_t*>(zero ? std::calloc(size, 1) : std::malloc(size));
}

}  // namespace

uint8_t* AllocateBlock(size_t size, bool zero) {
  if (size == 0) return nullptr;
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
  if (size < kKeptBlockBytes) {
    std::free(block);
    return;
  }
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
