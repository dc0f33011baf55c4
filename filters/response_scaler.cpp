// Choosing an exact integer form for a scale, checked response by response.
#include "filters/response_scaler.h"

#include <cmath>
#include <cstdint>

namespace mirvak {

namespace {

// Rectified responses go through 16-bit lanes in the vector kernels.
constexpr int32_t kLaneMax = 65535;
constexpr int32_t kSignedLaneMax = 32767;

// The integer form reproduces the reference for every response of the range, each
// handed over divided by the step.
bool MatchesReference(const ResponseScaler& scaler, double scale, ResponseRange range) {
  for (int32_t r = range.lowest; r <= range.highest; ++r) {
    if (r % range.step != 0) continue;
    if (ApplyResponseScaler(scaler, r / range.step) != ScaleResponse(r, scale)) return false;
  }
  return true;
}

// The smallest rectified value t in 0..top whose byte, t * step scaled, is 255, or top
// when none is. Scaling is monotonic, so a binary search finds it; MatchesReference
// checks the result in any case.
int32_t FirstSaturating(int32_t top, double scale, int32_t step) {
  if (ScaleResponse(top * step, scale) != 255) return top;
  int32_t low = 0;
  int32_t high = top;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (ScaleResponse(middle * step, scale) == 255) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// The largest rectified value the kernels hand over: the top of the range, or the
// negated bottom when responses are negated, divided by the step.
int32_t RectifiedTop(ResponseRange range, int32_t negate) {
  return (negate != 0 ? -range.lowest : (range.highest > 0 ? range.highest : 0)) / range.step;
}

// Multipliers around nominal = factor * 2^k for the form of that k; true with the first
// that matches the reference in found.
bool TryMultipliers(const ResponseScaler& base, int32_t k, double nominal, double scale,
                    ResponseRange range, ResponseScaler& found) {
  const double magnitude = base.negate != 0 ? -scale : scale;
  const int32_t top = RectifiedTop(range, base.negate);
  ResponseScaler candidate = base;
  if (k >= 16) {
    candidate.form = kScaleMultiplyHigh;
    candidate.post_shift = k - 16;
  } else {
    candidate.form = kScaleMultiplyLow;
    candidate.pre_shift = 16 - k;
    candidate.cap = FirstSaturating(top, magnitude, range.step);
    if ((static_cast<int64_t>(candidate.cap) << candidate.pre_shift) > kLaneMax) return false;
  }

  const int64_t centre = static_cast<int64_t>(std::ceil(nominal));
  const int64_t offsets[] = {0, -1, 1, -2, 2};
  for (const int64_t offset : offsets) {
    const int64_t multiplier = centre + offset;
    if (multiplier < 0 || multiplier > kLaneMax) continue;
    candidate.multiplier = static_cast<int32_t>(multiplier);
    if (candidate.form == kScaleMultiplyLow) {
      // The vector kernels narrow the raw value as a signed 16-bit lane.
      const int64_t raw = ((static_cast<int64_t>(candidate.cap) << candidate.pre_shift) *
                           multiplier) >> 16;
      if (raw > kSignedLaneMax) continue;
    }
    if (MatchesReference(candidate, scale, range)) {
      found = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

uint8_t ApplyResponseScaler(const ResponseScaler& scaler, int32_t response) {
  int32_t t = scaler.negate != 0 ? -response : response;
  if (t < 0) t = 0;
  uint32_t raw;
  switch (scaler.form) {
    case kScaleMultiplyHigh:
      raw = ((static_cast<uint32_t>(t) * static_cast<uint32_t>(scaler.multiplier)) >> 16) >>
            scaler.post_shift;
      break;
    case kScaleMultiplyLow: {
      const int32_t capped = t < scaler.cap ? t : scaler.cap;
      raw = ((static_cast<uint32_t>(capped) << scaler.pre_shift) *
             static_cast<uint32_t>(scaler.multiplier)) >> 16;
      break;
    }
    default:
      return ScaleResponse(t, scaler.factor);
  }
  return static_cast<uint8_t>(raw > 255 ? 255 : raw);
}

ResponseScaler MakeResponseScaler(double scale, ResponseRange range) {
  ResponseScaler scaler;
  // A negative scale turns negative responses into positive bytes: (-r) * (-s) is
  // exactly r * s in floating point, so the kernels negate the response instead.
  scaler.negate = scale < 0.0 && range.lowest < 0 ? 1 : 0;
  const double magnitude = scaler.negate != 0 ? -scale : scale;
  scaler.factor = magnitude * range.step;
  scaler.form = kScaleDouble;

  const int32_t top = RectifiedTop(range, scaler.negate);
  if (top > kLaneMax) return scaler;

  if (ScaleResponse(top * range.step, magnitude) == 0) {
    // Nothing reaches 1 (tiny, zero, negative or NaN factors): a zero multiplier.
    ResponseScaler zero = scaler;
    zero.form = kScaleMultiplyHigh;
    zero.multiplier = 0;
    if (MatchesReference(zero, scale, range)) return zero;
    return scaler;
  }

  // The most precise power of two: multiplier = factor * 2^k must stay a 16-bit lane.
  int32_t k = 31;
  while (k >= 1 && std::ldexp(scaler.factor, k) > kLaneMax - 2) --k;
  if (k < 1) {
    // Factors this large saturate from a response of 1 on; the largest multiplier does.
    ResponseScaler candidate;
    if (TryMultipliers(scaler, 1, kLaneMax, scale, range, candidate)) {
      return candidate;
    }
    return scaler;
  }
  // 2^16 first, whose form needs no shift after the multiply, then the most precise.
  ResponseScaler candidate;
  if (k > 16 &&
      TryMultipliers(scaler, 16, std::ldexp(scaler.factor, 16), scale, range, candidate)) {
    return candidate;
  }
  if (TryMultipliers(scaler, k, std::ldexp(scaler.factor, k), scale, range, candidate)) {
    return candidate;
  }
  return scaler;
}

}  // namespace mirvak
