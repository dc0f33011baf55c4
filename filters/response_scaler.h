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

// How a fast kernel turns a response into a byte.
enum ScaleForm : int32_t {
  // byte = min(255, (t * multiplier) >> (16 + post_shift)), for t up to 65535.
  kScaleMultiplyHigh = 0,
  // byte = min(255, ((min(t, cap) << pre_shift) * multiplier) >> 16); scales above 1.
  kScaleMultiplyLow = 1,
  // byte = ScaleResponse(t, factor): the reference arithmetic itself, in lanes.
  kScaleDouble = 2,
};

// The plan for one scale over one response range. The kernels first rectify the
// response r / step, t = max(r / step, 0), or t = max(-r / step, 0) when negate is 1, and
// then apply the form; MakeResponseScaler only picks an integer form after checking it
// against ScaleResponse(r, scale) for every response r of the range.
struct ResponseScaler {
  int32_t form = kScaleDouble;
  int32_t negate = 0;
  // The scale times step, negated along with the responses. (r / step) * factor is
  // r * scale exactly: both products round the same real number, since doubling a
  // double is exact (an infinite factor only meets responses that saturate or are 0).
  double factor = 0.0;
  int32_t cap = 0;
  int32_t pre_shift = 0;
  int32_t multiplier = 0;
  int32_t post_shift = 0;
};

ResponseScaler MakeResponseScaler(double scale, ResponseRange range);

// One response, divided by the range's step, through a plan, the way the scalar kernels
// do it.
uint8_t ApplyResponseScaler(const ResponseScaler& scaler, int32_t response);

}  // namespace mirvak
