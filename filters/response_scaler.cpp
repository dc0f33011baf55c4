// Choosing an exact integer form for a scale, checked response by response.
#include "filters/response_scaler.h"

#include <cmath>
#include <cstdint>

namespace mirvak {

namespace {

// Multipliers and rectified responses are unsigned 16-bit lanes in the kernels, and the
// scaled value is narrowed to a byte from a signed 16-bit lane.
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

}  // namespace

uint8_t ApplyResponseScaler(const ResponseScaler& scaler, int32_t response) {
  if (scaler.form != kScaleMultiplyHigh) return ScaleResponse(response, scaler.factor);
  const int32_t t = response < 0 ? 0 : response;
  const uint32_t raw =
      (static_cast<uint32_t>(t) * static_cast<uint32_t>(scaler.multiplier)) >> 16;
  return static_cast<uint8_t>(raw > 255 ? 255 : raw);
}

ResponseScaler MakeResponseScaler(double scale, ResponseRange range) {
  ResponseScaler scaler;
  scaler.factor = scale * range.step;
  const int32_t top = (range.highest > 0 ? range.highest : 0) / range.step;
  if (top > kLaneMax) return scaler;

  ResponseScaler candidate = scaler;
  candidate.form = kScaleMultiplyHigh;
  // A scale that brings no response to 1 (tiny, zero, negative or NaN): the zero
  // multiplier, unless negative responses give bytes of their own.
  if (ScaleResponse(top * range.step, scale) == 0) {
    candidate.multiplier = 0;
    return MatchesReference(candidate, scale, range) ? candidate : scaler;
  }
  // Otherwise the multipliers around factor * 2^16, nearest first.
  const double nominal = std::ldexp(scaler.factor, 16);
  if (!(nominal <= kLaneMax + 2)) return scaler;
  const int64_t centre = static_cast<int64_t>(std::ceil(nominal));
  const int64_t offsets[] = {0, -1, 1, -2, 2};
  for (const int64_t offset : offsets) {
    const int64_t multiplier = centre + offset;
    if (multiplier < 0 || multiplier > kLaneMax) continue;
    if (((top * multiplier) >> 16) > kSignedLaneMax) continue;
    candidate.multiplier = static_cast<int32_t>(multiplier);
    if (MatchesReference(candidate, scale, range)) return candidate;
  }
  return scaler;
}

}  // namespace mirvak
