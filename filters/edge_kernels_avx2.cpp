// The AVX2 implementation of the fast pair convolution: sixteen bytes at a time in
// 16-bit lanes. Only this file's own functions are compiled for AVX2 (a target region opened after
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
  static constexpr int32_t kLanes = 16;
  // Sobel walks 32 bytes wide where there are 16 vector registers; the 32-bit build has
  // 8, which hold one word's four words of state and its sums without spilling.
#if defined(__x86_64__)
  static constexpr int32_t kSobelHalves = 2;
#else
  static constexpr int32_t kSobelHalves = 1;
#endif
  template <int32_t kHalves>
  static constexpr bool kStreams = true;

  static Word Load(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static __m128i Narrow(Word v) {
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  }
  static void Store(uint8_t* p, Word v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), Narrow(v));
  }
  // Store to a 16-byte aligned address, past the caches.
  static void StoreStream(uint8_t* p, Word v) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), Narrow(v));
  }
  // 32 bytes as two words, the first 16 and the last 16, each widened as it is loaded
  // (one instruction per word).
  static void LoadWide(const uint8_t* p, Word& low, Word& high) {
    low = Load(p);
    high = Load(p + 16);
  }
  // The pack works within 16-byte halves, giving the quarters 0, 2, 1, 3 of the 32
  // bytes, which the permutation puts back.
  static __m256i NarrowTwo(Word low, Word high) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
  }
  static void StoreWide(uint8_t* p, Word low, Word high) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), NarrowTwo(low, high));
  }
  // StoreWide to a 32-byte aligned address, past the caches.
  static void StoreWideStream(uint8_t* p, Word low, Word high) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), NarrowTwo(low, high));
  }
  static void Fence() { _mm_sfence(); }
  static Word Add(Word a, Word b) { return _mm256_add_epi16(a, b); }
  static Word Sub(Word a, Word b) { return _mm256_sub_epi16(a, b); }
  static Word Max(Word a, Word b) { return _mm256_max_epi16(a, b); }
  static Word Abs(Word a) { return _mm256_abs_epi16(a); }
  static Word MaxAbs(Word a, Word b) { return _mm256_max_epi16(Abs(a), Abs(b)); }
  static Word Splat(int32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static Word MulHigh(Word a, Word b) { return _mm256_mulhi_epu16(a, b); }
};

void Avx2Pair(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
              int32_t width, int32_t height, int32_t channels, int32_t kernel, double scale) {
  PairPass<Avx2Lanes>(src, src_stride, dst, dst_stride, width, height, channels, kernel, scale);
}

}  // namespace

}  // namespace mirvak

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

namespace mirvak {

const EdgeKernelSet kAvx2EdgeKernels = {"avx2", kSimdAvx2, &Avx2Pair};

}  // namespace mirvak
