// Choosing an exact integer form for a scale, checked response by response.
#include "filters/response_scaler.h"

#include <cmath>
#include <cstdint>

namespace mirvak {

namespace {

// Rectified responses go through 16-bit lanes in the vector kernels.
constexpr int32_t kLaneMax = 65535;
constexpr int32_t kSignedLaneMax = 32767;

// The integer form reproduces the reference for every response of the range.
bool MatchesReference(const ResponseScaler& scaler, double scale, ResponseRange range) {
  for (int32_t r = range.lowest; r <= range.highest; ++r) {
    if (ApplyResponseScaler(scaler, r) != ScaleResponse(r, scale)) return false;
  }
  return true;
}

// The smallest rectified response in 0..top whose scaled byte is 255, or top when none
// is. Scaling is monotonic, so a binary search finds it; MatchesReference checks the
// result in any case.
int32_t FirstSaturating(int32_t top, double factor) {
  if (ScaleResponse(top, factor) != 255) return top;
  int32_t low = 0;
  int32_t high = top;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (ScaleResponse(middle, factor) == 255) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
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
  scaler.factor = scaler.negate != 0 ? -scale : scale;
  scaler.form = kScaleDouble;

  const int32_t top = scaler.negate != 0 ? -range.lowest : (range.highest > 0 ? range.highest : 0);
  if (top > kLaneMax) return scaler;

  if (ScaleResponse(top, scaler.factor) == 0) {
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
  double nominal;
  if (k < 1) {
    // Factors this large saturate from a response of 1 on; the largest multiplier does.
    k = 1;
    nominal = kLaneMax;
  } else {
    nominal = std::ldexp(scaler.factor, k);
  }

  ResponseScaler candidate = scaler;
  if (k >= 16) {
    candidate.form = kScaleMultiplyHigh;
    candidate.post_shift = k - 16;
  } else {
    candidate.form = kScaleMultiplyLow;
    candidate.pre_shift = 16 - k;
    candidate.cap = FirstSaturating(top, scaler.factor);
    if ((static_cast<int64_t>(candidate.cap) << candidate.pre_shift) > kLaneMax) return scaler;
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
    if (MatchesReference(candidate, scale, range)) return candidate;
  }
  return scaler;
}

}  // namespace mirvak
