// Small pictures for the filter tests: built from a function of position and channel,
// read back byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/dib_image.h"
#include "tests/support/image_invariant.h"

namespace mirvak::testing {

inline int32_t ChannelsOf(const DibImage& image) { return image.Kind() == kPixelColour ? 3 : 1; }

inline uint8_t* PixelAt(DibImage& image, int32_t x, int32_t y) {
  return image.Bits() + static_cast<ptrdiff_t>(y) * image.Stride() + x * ChannelsOf(image);
}

inline uint8_t ByteAt(const DibImage& image, int32_t x, int32_t y, int32_t channel) {
  return image.Bits()[static_cast<ptrdiff_t>(y) * image.Stride() + x * ChannelsOf(image) +
                      channel];
}

// Creates a gray or colour image and sets every byte of every pixel to value(x, y, channel); y is
// the stored row.
template <class Value>
void MakeImage(DibImage& image, int32_t width, int32_t height, int32_t kind, Value value) {
  ASSERT_GT(image.Create(width, height, kind), 0);
  EXPECT_EQ(InvariantBreach(image), "");
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t ch = 0; ch < ChannelsOf(image); ++ch) {
        PixelAt(image, x, y)[ch] = static_cast<uint8_t>(value(x, y, ch));
      }
    }
  }
}

// All pixel rows of the image, padding included.
inline std::vector<uint8_t> RowBytes(const DibImage& image) {
  const uint8_t* bits = image.Bits();
  return std::vector<uint8_t>(bits, bits + static_cast<ptrdiff_t>(image.Stride()) * image.Height());
}

inline bool AllZero(const DibImage& image) {
  for (uint8_t b : RowBytes(image)) {
    if (b != 0) return false;
  }
  return true;
}

}  // namespace mirvak::testing
