// Scaling of filter responses: the reference arithmetic (double multiply, truncation
// toward zero, clamping to a byte) and the exact integer form the fast kernels use
// in its place whenever one exists for the scale.
#pragma once

#include <cstdint>

namespace mirvak {

// The responses a kernel can produce before scaling, both ends included. When every
// response is a multiple of step, the fast kernels hand response / step to the scaling
// and save the multiplication.
struct ResponseRange {
  int32_t lowest;
  int32_t highest;
  int32_t step = 1;
};

// The reference scaling of one response: converted to double, multiplied by the scale,
// truncated toward zero, then clamped to 0..255. Products beyond the 32-bit range
// saturate (their conversion would be undefined) and a NaN product gives 0.
inline uint8_t ScaleResponse(int32_t response, double scale) {
  const double product = static_cast<double>(response) * scale;
  int32_t truncated;
  if (!(product == product)) {
    truncated = 0;
  } else if (product >= 2147483647.0) {
    truncated = INT32_MAX;
  } else if (product <= -2147483648.0) {
    truncated = INT32_MIN;
  } else {
    truncated = static_cast<int32_t>(product);
  }
  if (truncated < 0) return 0;
  if (truncated > 255) return 255;
  return static_cast<uint8_t>(truncated);
}

// How the fast pair kernels turn a response into a byte.
enum ScaleForm : int32_t {
  // byte = min(255, (t * multiplier) >> 16) for the rectified t = max(r / step, 0): one
  // multiply-high per lane, no shift after it.
  kScaleMultiplyHigh = 0,
  // byte = ScaleResponse(r, scale): no multiplier reproduces the reference for this
  // scale, so the reference convolution runs instead.
  kScaleDouble = 1,
};

// The plan for one scale over one response range. MakeResponseScaler only picks the
// integer form after checking it against ScaleResponse(r, scale) for every response r of
// the range.
struct ResponseScaler {
  int32_t form = kScaleDouble;
  int32_t multiplier = 0;
  // The scale times step: (r / step) * factor is r * scale exactly, since doubling a
  // double is exact (an infinite factor only meets responses that saturate or are 0).
  double factor = 0.0;
};

ResponseScaler MakeResponseScaler(double scale, ResponseRange range);

// One response, divided by the range's step, through a plan: what the kernels make of it.
uint8_t ApplyResponseScaler(const ResponseScaler& scaler, int32_t response);

}  // namespace mirvak
