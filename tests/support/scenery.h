// Pictures and steps shared by the tests and the benchmarks: a photograph-like scenery,
// noise, and the saver's Sobel step done the plain way on the reference kernel.
#pragma once

#include <cstdint>
#include <random>

#include "filters/edge_kernels.h"
#include "image/dib_image.h"

namespace mirvak::testing {

// Every pixel byte of the picture from a linear congruential sequence started at seed:
// noise that stays lit for seconds while it dissolves, the same for every run.
inline void PaintNoise(DibImage& image, uint32_t seed) {
  for (int32_t i = 0; i < image.BlockSize() - (image.Bits() - image.Block()); ++i) {
    seed = seed * 1103515245u + 12345u;
    image.Bits()[i] = static_cast<uint8_t>(seed >> 16);
  }
}

// A picture with the things photographs have: smooth gradients, hard-edged shapes, fine
// texture and noise. 0, or 1 when the image cannot be created.
inline int32_t MakeScenery(DibImage& image, int32_t width, int32_t height, int32_t kind) {
  if (image.Create(width, height, kind) == 0) return 1;
  const int32_t channels = kind == kPixelColour ? 3 : 1;
  std::mt19937 random(42);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Bits() + static_cast<ptrdiff_t>(y) * image.Stride();
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t ch = 0; ch < channels; ++ch) {
        int32_t v = 40 + (y * 150) / height + ch * 20;  // sky
        const int32_t dx = x - width / 3;
        const int32_t dy = y - height / 2;
        if (dx * dx + dy * dy < (height / 4) * (height / 4)) v = 220 - ch * 60;  // sun
        if (x > width / 2 && x < width - 10 && y < height / 3) {
          v = 90 + ((x / 3 + y / 3) % 2) * 60;  // a checked roof
        }
        v += static_cast<int32_t>(random() % 9) - 4;  // grain
        row[x * channels + ch] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return 0;
}

// One in-place Sobel step at 0.23 done the plain way, on the reference kernel: a copy of
// the picture, a fresh blank block of the same size and kind, the plain convolution, the
// copy released. 0, or 1 when a block cannot be had.
inline int32_t ReferenceSobelStep(DibImage& image) {
  DibImage input;
  if (input.CopyFrom(image) == 0) return 1;
  if (image.Create(input.Width(), input.Height(), input.Kind()) == 0) return 1;
  ReferencePairConvolution(input.Bits(), input.Stride(), image.Bits(), image.Stride(),
                           input.Width(), input.Height(), input.Kind() == kPixelColour ? 3 : 1, 1,
                           0.23);
  return 0;
}

}  // namespace mirvak::testing
