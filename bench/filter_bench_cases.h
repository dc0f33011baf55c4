// What both filter benchmarks time: the pictures, the fast and the reference in-place
// Sobel step the saver runs per tick, the memory-traffic floor, and the gray cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "filters/edge_filter.h"
#include "filters/edge_kernels.h"
#include "image/dib_image.h"

namespace mirvak::bench {

struct PictureSize {
  int32_t width;
  int32_t height;
};

// The saver's picture sizes, and odd ones beside them so the row tails are timed.
constexpr PictureSize kSobelSizes[] = {{640, 480},   {641, 479},   {1920, 1080},
                                       {1917, 1081}, {3840, 2160}, {3839, 2161}};
constexpr PictureSize kGraySize = {3840, 2160};

// A photograph-like picture: gradients, hard-edged shapes, texture and grain.
inline void MakeScenery(DibImage& image, int32_t width, int32_t height, int32_t kind) {
  image.Create(width, height, kind);
  const int32_t channels = kind == kPixelColour ? 3 : 1;
  uint32_t grain = 12345;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Bits() + static_cast<ptrdiff_t>(y) * image.Stride();
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t ch = 0; ch < channels; ++ch) {
        int32_t v = 40 + (y * 150) / height + ch * 20;
        const int32_t dx = x - width / 3;
        const int32_t dy = y - height / 2;
        if (dx * dx + dy * dy < (height / 4) * (height / 4)) v = 220 - ch * 60;
        if (x > width / 2 && y < height / 3) v = 90 + ((x / 7 + y / 7) % 2) * 60;
        grain = grain * 1664525u + 1013904223u;
        v += static_cast<int32_t>(grain >> 28) - 8;
        row[x * channels + ch] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
}

// The saver's step: Sobel at 0.23, in place, on the fast kernels.
inline void FastSobelStep(DibImage& image) { RunEdgeFilterTimed(image, kFamilyPair, 1, 0.23); }

// The same step as the design spells it, on the reference kernel: a copy of the
// picture, a fresh block, the literal convolution, the copy released.
inline void ReferenceSobelStep(DibImage& image) {
  DibImage input;
  input.CopyFrom(image);
  image.Create(input.Width(), input.Height(), input.Kind());
  ReferencePairConvolution(input.Bits(), input.Stride(), image.Bits(), image.Stride(),
                           input.Width(), input.Height(), input.Kind() == kPixelColour ? 3 : 1,
                           1, 0.23);
}

// The kernels alone, from one picture into another created once: the arithmetic and
// memory traffic of a step without its block allocation.
inline void FastSobelKernel(const DibImage& input, DibImage& output) {
  PairConvolution(input.Bits(), input.Stride(), output.Bits(), output.Stride(), input.Width(),
                  input.Height(), input.Kind() == kPixelColour ? 3 : 1, 1, 0.23);
}

inline void ReferenceSobelKernel(const DibImage& input, DibImage& output) {
  ReferencePairConvolution(input.Bits(), input.Stride(), output.Bits(), output.Stride(),
                           input.Width(), input.Height(), input.Kind() == kPixelColour ? 3 : 1, 1,
                           0.23);
}

// The floor for any step that reads a picture and writes a fresh one: malloc and
// memcpy of a block of the same size.
inline void CopyBlock(const DibImage& image) {
  void* copy = std::malloc(static_cast<size_t>(image.BlockSize()));
  if (copy == nullptr) return;
  std::memcpy(copy, image.Block(), static_cast<size_t>(image.BlockSize()));
  // Keeps the copy from being optimised away.
  volatile uint8_t sink = static_cast<uint8_t*>(copy)[image.BlockSize() - 1];
  (void)sink;
  std::free(copy);
}

}  // namespace mirvak::bench
