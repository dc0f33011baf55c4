// The bounded dissolve step: the area rule and the sub-picture run of the Sobel kernel.
#include "saver/bounded_dissolve.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "filters/edge_filter.h"
#include "filters/edge_kernels.h"
#include "saver/dissolve.h"

namespace mirvak {

namespace {

int32_t ClampToInterior(int32_t value, int32_t size) {
  return value < 1 ? 1 : (value > size - 2 ? size - 2 : value);
}

bool IsWholePicture(const DrawRect& area, int32_t width, int32_t height) {
  return area.x == 0 && area.y == 0 && area.width == width && area.height == height;
}

}  // namespace

DrawRect DissolveInputArea(const DrawRect& target, int32_t width, int32_t height) {
  const int32_t x0 = ClampToInterior(target.x, width) - 1;
  const int32_t x1 = ClampToInterior(target.x + target.width - 1, width) + 1;
  const int32_t y0 = ClampToInterior(target.y, height) - 1;
  const int32_t y1 = ClampToInterior(target.y + target.height - 1, height) + 1;
  return DrawRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

DrawRect BoundedStepArea(const DrawRect& shown, int32_t steps_left, int32_t width,
                         int32_t height) {
  // The clip in 64 bits: a shown area far off the picture may be near the 32-bit limits.
  const int64_t x0 = shown.x > 0 ? shown.x : 0;
  const int64_t y0 = shown.y > 0 ? shown.y : 0;
  const int64_t x1 = std::min<int64_t>(int64_t{shown.x} + shown.width, width);
  const int64_t y1 = std::min<int64_t>(int64_t{shown.y} + shown.height, height);
  if (x1 <= x0 || y1 <= y0) return DrawRect{};
  DrawRect area{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)};
  // Each growth adds at least a line on every side that is not yet the picture's edge, so
  // the loop ends at the whole picture after at most max(width, height) rounds.
  for (int32_t step = 1; step < steps_left && !IsWholePicture(area, width, height); ++step) {
    area = DissolveInputArea(area, width, height);
  }
  return area;
}

int32_t BoundedDissolve::Step(DibImage& working_image, const DrawRect& shown,
                              int32_t steps_left) {
  const int32_t kind = working_image.Kind();
  if (kind != kPixelGray && kind != kPixelColour) return 1;
  const int32_t width = working_image.Width();
  const int32_t height = working_image.Height();
  if (width < 3 || height < 3) return DissolveStep(working_image);
  const DrawRect target = BoundedStepArea(shown, steps_left, width, height);
  if (target.width == 0) return 0;
  const DrawRect input = DissolveInputArea(target, width, height);
  if (IsWholePicture(input, width, height)) return DissolveStep(working_image);

  // The step writes into the picture's own block, which must not be another picture's:
  // a view is given a copy of its own first, as the full step gives it a new block.
  if (working_image.borrowed != 0) {
    DibImage own;
    if (own.CopyFrom(working_image) == 0) return 1;
    working_image.MoveFrom(own);
  }
  if (scratch.Kind() != kind || scratch.Width() < input.width ||
      scratch.Height() < input.height) {
    // The old scratch goes first: the new one is usually the same size or smaller.
    scratch.Clear();
    if (scratch.CreateUninitialised(input.width, input.height, kind) == 0) return 1;
  }
  const int32_t channels = kind == kPixelColour ? 3 : 1;
  const int32_t stride = working_image.Stride();
  uint8_t* const bits = working_image.Bits();
  const auto at = [channels](uint8_t* rows, int32_t row_stride, int32_t x, int32_t y) {
    return rows + static_cast<ptrdiff_t>(y) * row_stride + static_cast<ptrdiff_t>(x) * channels;
  };
  PairConvolution(at(bits, stride, input.x, input.y), stride, scratch.Bits(), scratch.Stride(),
                  input.width, input.height, channels, kDissolveKernel, kDissolveScale);
  const size_t row_bytes = static_cast<size_t>(target.width) * static_cast<size_t>(channels);
  for (int32_t y = 0; y < target.height; ++y) {
    std::memcpy(at(bits, stride, target.x, target.y + y),
                at(scratch.Bits(), scratch.Stride(), target.x - input.x, target.y - input.y + y),
                row_bytes);
  }
  return 0;
}

}  // namespace mirvak
