// The AVX2 implementation of the fast kernels: sixteen bytes at a time in 16-bit lanes.
// Only this file's own functions are compiled for AVX2 (a target region opened after
// every include), so nothing shared with the baseline code can pick up AVX2
// instructions; the dispatch calls into it only when the CPU has AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/edge_kernels.h"
#include "filters/response_scaler.h"
#include "filters/simd_dispatch.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// Every header this includes has been included above, so only its own code is parsed here.
#include "filters/edge_kernels_body.h"

namespace mirvak {

namespace {

struct Avx2Lanes {
  using Word = __m256i;
  using Count = __m128i;
  using Factor = __m256d;
  static constexpr int32_t kLanes = 16;
  static constexpr bool kStreams = true;

  static Word Load(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static void Store(uint8_t* p, Word v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  }
  // Store to a 16-byte aligned address, past the caches.
  static void StoreStream(uint8_t* p, Word v) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  }
  static void Fence() { _mm_sfence(); }
  static Word Add(Word a, Word b) { return _mm256_add_epi16(a, b); }
  static Word Sub(Word a, Word b) { return _mm256_sub_epi16(a, b); }
  static Word Min(Word a, Word b) { return _mm256_min_epi16(a, b); }
  static Word Max(Word a, Word b) { return _mm256_max_epi16(a, b); }
  static Word Abs(Word a) { return _mm256_abs_epi16(a); }
  static Word Zero() { return _mm256_setzero_si256(); }
  static Word Splat(int32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static Count MakeCount(int32_t n) { return _mm_cvtsi32_si128(n); }
  static Factor MakeFactor(double f) { return _mm256_set1_pd(f); }
  static Word MulHigh(Word a, Word b) { return _mm256_mulhi_epu16(a, b); }
  static Word ShiftLeft(Word a, Count n) { return _mm256_sll_epi16(a, n); }
  static Word ShiftRight(Word a, Count n) { return _mm256_srl_epi16(a, n); }

  // Four non-negative 32-bit responses through the reference arithmetic: the product
  // clamped to 0..255 (max returns its second operand, 0, for a NaN), then truncated.
  static __m128i ScaleFour(__m128i four, Factor factor) {
    const __m256d product = _mm256_mul_pd(_mm256_cvtepi32_pd(four), factor);
    const __m256d clamped =
        _mm256_min_pd(_mm256_max_pd(product, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    return _mm256_cvttpd_epi32(clamped);
  }
  static __m256i ScaleEight(__m256i eight, Factor factor) {
    const __m128i low = ScaleFour(_mm256_castsi256_si128(eight), factor);
    const __m128i high = ScaleFour(_mm256_extracti128_si256(eight, 1), factor);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
  // The unpacks and the pack work within 128-bit halves alike, so the lanes come back
  // in their order.
  static Word ScaleDouble(Word t, Factor factor) {
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_packs_epi32(ScaleEight(_mm256_unpacklo_epi16(t, zero), factor),
                              ScaleEight(_mm256_unpackhi_epi16(t, zero), factor));
  }
};

// Multiplier and shift (16 + 6) that divide 0..31875 by 125 exactly.
constexpr int32_t kDivideBy125 = 33555;

// (blue * 114 + green * 587 + red * 299) >> 3 of eight pixels, one per 32-bit lane. The
// pixels are bytes 0-11 of each 128-bit half of v.
inline __m256i GrayEighths(__m256i v) {
  const __m256i blue_green = _mm256_setr_epi8(
      0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,
      0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
  const __m256i red = _mm256_setr_epi8(
      2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,
      2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
  const __m256i weights_blue_green = _mm256_set1_epi32((587 << 16) | 114);
  const __m256i weights_red = _mm256_set1_epi32(299);
  const __m256i sums =
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, blue_green), weights_blue_green),
                       _mm256_madd_epi16(_mm256_shuffle_epi8(v, red), weights_red));
  return _mm256_srli_epi32(sums, 3);
}

// Sixteen pixels (48 bytes, none read beyond them): sum / 1000 = (sum >> 3) / 125.
inline void GraySixteen(const uint8_t* in, uint8_t* out) {
  // Pixels 0-3 and 4-7 from the first 24 bytes, 8-11 and 12-15 from the next 24.
  const __m256i first = _mm256_permutevar8x32_epi32(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
  const __m256i second = _mm256_permutevar8x32_epi32(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16)),
      _mm256_setr_epi32(2, 3, 4, 0, 5, 6, 7, 0));
  // Halves: pixels 0-3 and 8-11, then 4-7 and 12-15.
  const __m256i eighths = _mm256_packus_epi32(GrayEighths(first), GrayEighths(second));
  const __m256i gray = _mm256_srli_epi16(
      _mm256_mulhi_epu16(eighths, _mm256_set1_epi16(static_cast<short>(kDivideBy125))), 6);
  const __m256i bytes = _mm256_packus_epi16(gray, gray);
  const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

void Avx2Gray(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
              int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * src_stride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    if (width < 16) {
      GrayRowScalar(in, out, 0, width);
      continue;
    }
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) GraySixteen(in + 3 * x, out + x);
    if (x < width) GraySixteen(in + 3 * (width - 16), out + width - 16);
  }
}

void Avx2Pair(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
              int32_t width, int32_t height, int32_t channels, int32_t kernel,
              const ResponseScaler& scaler) {
  PairPass<Avx2Lanes>(src, src_stride, dst, dst_stride, width, height, channels, kernel, scaler);
}

void Avx2Single(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                int32_t width, int32_t height, int32_t channels, int32_t kernel,
                const ResponseScaler& scaler) {
  SinglePass<Avx2Lanes>(src, src_stride, dst, dst_stride, width, height, channels, kernel,
                        scaler);
}

void Avx2Compass(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                 int32_t width, int32_t height, int32_t channels, const ResponseScaler& scaler) {
  CompassPass<Avx2Lanes>(src, src_stride, dst, dst_stride, width, height, channels, scaler);
}

}  // namespace

}  // namespace mirvak

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

namespace mirvak {

const EdgeKernelSet kAvx2EdgeKernels = {"avx2", kSimdAvx2, &Avx2Pair, &Avx2Single,
                                        &Avx2Compass, &Avx2Gray};

}  // namespace mirvak
