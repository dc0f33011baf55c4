// What both filter benchmarks time: the pictures, the fast and the reference in-place
// Sobel step the saver runs per tick (the reference step and the scenery are the
// tests'), and the memory-traffic floor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "filters/edge_filter.h"
#include "filters/edge_kernels.h"
#include "filters/simd_dispatch.h"
#include "image/dib_image.h"
#include "tests/support/scenery.h"

namespace mirvak::bench {

struct PictureSize {
  int32_t width;
  int32_t height;
};

// The saver's picture sizes, and odd ones beside them so the row tails are timed.
constexpr PictureSize kSobelSizes[] = {{640, 480},   {641, 479},   {1920, 1080},
                                       {1917, 1081}, {3840, 2160}, {3839, 2161}};

// The sizes of the step's ratios to memory traffic: full HD, 4K and a 48-megapixel
// photograph, and an odd size so the row tails are timed.
constexpr PictureSize kRatioSizes[] = {{1920, 1080}, {1917, 1081}, {3840, 2160}, {8000, 6000}};

using testing::MakeScenery;
using testing::ReferenceSobelStep;

// The saver's step: Sobel at 0.23, in place, on the fast kernels.
inline void FastSobelStep(DibImage& image) { RunEdgeFilterTimed(image, kFamilyPair, 1, 0.23); }

// The same step on one kernel set, as the saver's filter runs it: the picture's block
// becomes the input, a fresh uninitialised block of the same shape the output (the pair
// convolution writes all of it), and the input is freed at the end.
inline void SobelStepOn(const EdgeKernelSet& kernels, DibImage& image) {
  DibImage input;
  input.MoveFrom(image);
  const int32_t kind = input.Kind();
  if (image.CreateUninitialised(input.Width(), input.Height(), kind) == 0) {
    image.MoveFrom(input);
    return;
  }
  kernels.pair(input.Bits(), input.Stride(), image.Bits(), image.Stride(), input.Width(),
               input.Height(), kind == kPixelColour ? 3 : 1, 1, 0.23);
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

// The floor for any pass that reads a picture and writes one of the same size into
// memory it already has: memcpy of the block into a buffer used before.
inline void WarmCopy(const DibImage& image, uint8_t* warm) {
  std::memcpy(warm, image.Block(), static_cast<size_t>(image.BlockSize()));
  // Keeps the copy from being optimised away.
  volatile uint8_t sink = warm[image.BlockSize() - 1];
  (void)sink;
}

}  // namespace mirvak::bench
