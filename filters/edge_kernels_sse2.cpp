// The SSE2 implementation of the fast kernels: eight bytes at a time in 16-bit lanes.
// SSE2 is the baseline of both builds, so this file needs no target region.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/edge_kernels_body.h"
#include "filters/simd_dispatch.h"

namespace mirvak {

namespace {

struct Sse2Lanes {
  using Word = __m128i;
  using Count = __m128i;
  using Factor = __m128d;
  static constexpr int32_t kLanes = 8;
  static constexpr bool kStreams = false;

  static Word Load(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
  }
  static void Store(uint8_t* p, Word v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
  }
  static Word Add(Word a, Word b) { return _mm_add_epi16(a, b); }
  static Word Sub(Word a, Word b) { return _mm_sub_epi16(a, b); }
  static Word Min(Word a, Word b) { return _mm_min_epi16(a, b); }
  static Word Max(Word a, Word b) { return _mm_max_epi16(a, b); }
  static Word Abs(Word a) { return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a)); }
  static Word Zero() { return _mm_setzero_si128(); }
  static Word Splat(int32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static Count MakeCount(int32_t n) { return _mm_cvtsi32_si128(n); }
  static Factor MakeFactor(double f) { return _mm_set1_pd(f); }
  static Word MulHigh(Word a, Word b) { return _mm_mulhi_epu16(a, b); }
  static Word ShiftLeft(Word a, Count n) { return _mm_sll_epi16(a, n); }
  static Word ShiftRight(Word a, Count n) { return _mm_srl_epi16(a, n); }

  // Four non-negative 32-bit responses through the reference arithmetic: the product
  // clamped to 0..255 (max returns its second operand, 0, for a NaN), then truncated.
  static __m128i ScaleFour(__m128i four, Factor factor) {
    const __m128d zero = _mm_setzero_pd();
    const __m128d top = _mm_set1_pd(255.0);
    __m128d low = _mm_mul_pd(_mm_cvtepi32_pd(four), factor);
    __m128d high = _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(four, _MM_SHUFFLE(1, 0, 3, 2))),
                              factor);
    low = _mm_min_pd(_mm_max_pd(low, zero), top);
    high = _mm_min_pd(_mm_max_pd(high, zero), top);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
  }
  static Word ScaleDouble(Word t, Factor factor) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_packs_epi32(ScaleFour(_mm_unpacklo_epi16(t, zero), factor),
                           ScaleFour(_mm_unpackhi_epi16(t, zero), factor));
  }
};

// Four pixels' blue-green-red bytes, one pixel to each 32-bit lane; the lane's fourth
// byte is not used. Reads exactly the twelve bytes of the four pixels.
inline __m128i LoadFourPixels(const uint8_t* p) {
  uint32_t pixel[4];
  std::memcpy(&pixel[0], p, 4);
  std::memcpy(&pixel[1], p + 3, 4);
  std::memcpy(&pixel[2], p + 6, 4);
  std::memcpy(&pixel[3], p + 8, 4);
  pixel[3] >>= 8;
  return _mm_setr_epi32(static_cast<int>(pixel[0]), static_cast<int>(pixel[1]),
                        static_cast<int>(pixel[2]), static_cast<int>(pixel[3]));
}

// (blue * 114 + green * 587 + red * 299) >> 3 of four pixels, in 32-bit lanes.
inline __m128i GrayEighths(__m128i pixels) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights = _mm_setr_epi16(114, 587, 299, 0, 114, 587, 299, 0);
  // Per pixel two lanes: blue * 114 + green * 587, and red * 299.
  const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), weights);
  const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), weights);
  const __m128i low_sums = _mm_add_epi32(low, _mm_srli_epi64(low, 32));
  const __m128i high_sums = _mm_add_epi32(high, _mm_srli_epi64(high, 32));
  const __m128i sums = _mm_unpacklo_epi64(_mm_shuffle_epi32(low_sums, _MM_SHUFFLE(3, 1, 2, 0)),
                                          _mm_shuffle_epi32(high_sums, _MM_SHUFFLE(3, 1, 2, 0)));
  return _mm_srli_epi32(sums, 3);
}

// Multiplier and shift (16 + 6) that divide 0..31875 by 125 exactly.
constexpr int32_t kDivideBy125 = 33555;

// Eight pixels: sum / 1000 = (sum >> 3) / 125, and for (sum >> 3) <= 31875 the division
// by 125 is (value * 33555) >> 22 exactly.
inline void GrayEight(const uint8_t* in, uint8_t* out) {
  const __m128i eighths = _mm_packs_epi32(GrayEighths(LoadFourPixels(in)),
                                          GrayEighths(LoadFourPixels(in + 12)));
  const __m128i gray = _mm_srli_epi16(_mm_mulhi_epu16(eighths, _mm_set1_epi16(static_cast<short>(kDivideBy125))), 6);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(gray, gray));
}

void Sse2Gray(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
              int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * src_stride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    if (width < 8) {
      GrayRowScalar(in, out, 0, width);
      continue;
    }
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) GrayEight(in + 3 * x, out + x);
    if (x < width) GrayEight(in + 3 * (width - 8), out + width - 8);
  }
}

}  // namespace

const EdgeKernelSet kSse2EdgeKernels = {"sse2", kSimdSse2, &PairPass<Sse2Lanes>,
                                        &SinglePass<Sse2Lanes>, &CompassPass<Sse2Lanes>,
                                        &Sse2Gray};

}  // namespace mirvak
