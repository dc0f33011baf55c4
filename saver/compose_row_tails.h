// The plain forms of the composer's row kernels, pixel by pixel and word by word: the
// scalar set's rows, and the heads and tails of every vector set's rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The row readers load three pixels' bytes as little-endian words.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the frame composer's row kernels assume a little-endian machine"
#endif

namespace mirvak {
namespace compose_rows {

constexpr uint32_t kColourBits = 0x00FFFFFFu;

inline uint32_t ColourAt(const uint8_t* p) {
  return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

// Pixels first .. count - 1 of a 24-bit row: four pixels from three little-endian words
// (blue, green, red of each in turn), then one at a time.
inline void ColourPixels(const uint8_t* bytes, int32_t first, int32_t count, uint32_t flip, uint32_t* out) {
  const uint8_t* p = bytes + 3 * static_cast<ptrdiff_t>(first);
  int32_t i = first;
  for (; i + 4 <= count; i += 4, p += 12) {
    uint32_t word[3];
    std::memcpy(word, p, sizeof word);
    out[i] = (word[0] & kColourBits) ^ flip;
    out[i + 1] = ((word[0] >> 24) | ((word[1] & 0xFFFFu) << 8)) ^ flip;
    out[i + 2] = ((word[1] >> 16) | ((word[2] & 0xFFu) << 16)) ^ flip;
    out[i + 3] = (word[2] >> 8) ^ flip;
  }
  for (; i < count; ++i, p += 3) out[i] = ColourAt(p) ^ flip;
}

// Pixels first .. count - 1 of a gray row through the ramp.
inline void GrayRampPixels(const uint8_t* bytes, int32_t first, int32_t count, uint32_t flip, uint32_t* out) {
  for (int32_t i = first; i < count; ++i) out[i] = (bytes[i] * 0x010101u) ^ flip;
}

// The 24-bit pixels at columns[first] .. columns[count - 1], each as the word at its
// first byte: every column + 1 must be inside the row.
inline void GatherColourWords(const uint8_t* row, const int32_t* columns, int32_t first, int32_t count,
                              uint32_t flip, uint32_t* out) {
  for (int32_t i = first; i < count; ++i) {
    uint32_t word;
    std::memcpy(&word, row + 3 * static_cast<ptrdiff_t>(columns[i]), sizeof word);
    out[i] = (word & kColourBits) ^ flip;
  }
}

// The pixels before the first one whose address is a multiple of alignment bytes, at
// most count.
inline int32_t HeadPixels(const uint32_t* out, int32_t count, uintptr_t alignment) {
  const uintptr_t misalignment = reinterpret_cast<uintptr_t>(out) & (alignment - 1);
  const int32_t head = misalignment == 0 ? 0 : static_cast<int32_t>((alignment - misalignment) / sizeof(uint32_t));
  return head < count ? head : count;
}

}  // namespace compose_rows
}  // namespace mirvak
