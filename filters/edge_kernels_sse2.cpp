// The SSE2 implementation of the fast pair convolution: eight bytes at a time in 16-bit
// lanes. SSE2 is the baseline of both builds, so this file needs no target region.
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
  static constexpr int32_t kLanes = 8;
#if defined(__x86_64__)
  static constexpr int32_t kSobelHalves = 2;
#else
  static constexpr int32_t kSobelHalves = 1;
#endif
  // Only whole 16-byte stores can go past the caches.
  template <int32_t kHalves>
  static constexpr bool kStreams = kHalves == 2;

  static Word Load(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
  }
  static void Store(uint8_t* p, Word v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
  }
  static void StoreStream(uint8_t*, Word) {}
  // 16 bytes as two words, the low and the high 8.
  static void LoadWide(const uint8_t* p, Word& low, Word& high) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    low = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    high = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
  }
  static void StoreWide(uint8_t* p, Word low, Word high) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(low, high));
  }
  // StoreWide to a 16-byte aligned address, past the caches.
  static void StoreWideStream(uint8_t* p, Word low, Word high) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(low, high));
  }
  static void Fence() { _mm_sfence(); }
  static Word Add(Word a, Word b) { return _mm_add_epi16(a, b); }
  static Word Sub(Word a, Word b) { return _mm_sub_epi16(a, b); }
  static Word Max(Word a, Word b) { return _mm_max_epi16(a, b); }
  static Word Abs(Word a) { return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a)); }
  // max(|a|, |b|) as max(max(a, b), -min(a, b)). The zero is made where it is used, so
  // that it does not hold one of the 8 registers of the 32-bit build through the loop
  // (clearing a register costs nothing).
  static Word MaxAbs(Word a, Word b) {
    Word zero;
    asm volatile("pxor %0, %0" : "=x"(zero));
    return _mm_max_epi16(_mm_max_epi16(a, b), _mm_sub_epi16(zero, _mm_min_epi16(a, b)));
  }
  static Word Splat(int32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static Word MulHigh(Word a, Word b) { return _mm_mulhi_epu16(a, b); }
};

}  // namespace

const EdgeKernelSet kSse2EdgeKernels = {"sse2", kSimdSse2, &PairPass<Sse2Lanes>};

}  // namespace mirvak
