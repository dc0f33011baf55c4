// The AVX-512 implementation of the fast pair convolution (AVX512BW for the 16-bit lanes,
// VL for the 256-bit loads and stores of one word): 32 bytes at a time in 16-bit lanes.
// Only this file's own functions are compiled for AVX-512 (a target region opened after
// every include), so nothing shared with the baseline code can pick up its
// instructions; the dispatch calls into it only when the CPU has AVX-512 and the
// operating system saves its registers.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/edge_kernels.h"
#include "filters/response_scaler.h"
#include "filters/simd_dispatch.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))), \
                             apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl")
#endif

// Every header this includes has been included above, so only its own code is parsed here.
#include "filters/edge_kernels_body.h"

namespace mirvak {

namespace {

struct Avx512Lanes {
  using Word = __m512i;
  static constexpr int32_t kLanes = 32;
  // Sobel walks 64 bytes wide where there are 32 vector registers; the 32-bit build has
  // 8 (zmm0-7), which hold one word's four words of state and its sums without spilling.
#if defined(__x86_64__)
  static constexpr int32_t kSobelHalves = 2;
#else
  static constexpr int32_t kSobelHalves = 1;
#endif
  template <int32_t kHalves>
  static constexpr bool kStreams = true;

  static Word Load(const uint8_t* p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  // The lanes hold 0..1020 here (scaled responses), where the unsigned saturation of
  // vpmovuswb gives the bytes the signed saturation of a pack gives. (Here and in
  // NarrowTwo, the unmasked intrinsic starts from an undefined word that GCC 12 warns of;
  // a mask of all lanes compiles to the same instruction.)
  static __m256i Narrow(Word v) { return _mm512_maskz_cvtusepi16_epi8(~__mmask32{0}, v); }
  static void Store(uint8_t* p, Word v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), Narrow(v));
  }
  // Store to a 32-byte aligned address, past the caches.
  static void StoreStream(uint8_t* p, Word v) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), Narrow(v));
  }
  // 64 bytes as two words, the first 32 and the last 32, each widened as it is loaded
  // (one instruction per word).
  static void LoadWide(const uint8_t* p, Word& low, Word& high) {
    low = Load(p);
    high = Load(p + 32);
  }
  // The pack works within 16-byte quarters, giving the eighths 0, 2, 4, 6, 1, 3, 5, 7 of
  // the 64 bytes, which the permutation puts back.
  static __m512i NarrowTwo(Word low, Word high) {
    const __m512i order = _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0);
    return _mm512_maskz_permutexvar_epi64(~__mmask8{0}, order, _mm512_packus_epi16(low, high));
  }
  static void StoreWide(uint8_t* p, Word low, Word high) {
    _mm512_storeu_si512(p, NarrowTwo(low, high));
  }
  // StoreWide to a 64-byte aligned address, past the caches.
  static void StoreWideStream(uint8_t* p, Word low, Word high) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(p), NarrowTwo(low, high));
  }
  static void Fence() { _mm_sfence(); }
  static Word Add(Word a, Word b) { return _mm512_add_epi16(a, b); }
  static Word Sub(Word a, Word b) { return _mm512_sub_epi16(a, b); }
  static Word Max(Word a, Word b) { return _mm512_max_epi16(a, b); }
  static Word Abs(Word a) { return _mm512_abs_epi16(a); }
  static Word MaxAbs(Word a, Word b) { return _mm512_max_epi16(Abs(a), Abs(b)); }
  static Word Splat(int32_t v) { return _mm512_set1_epi16(static_cast<short>(v)); }
  static Word MulHigh(Word a, Word b) { return _mm512_mulhi_epu16(a, b); }
};

void Avx512Pair(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                int32_t width, int32_t height, int32_t channels, int32_t kernel, double scale) {
  PairPass<Avx512Lanes>(src, src_stride, dst, dst_stride, width, height, channels, kernel,
                        scale);
}

}  // namespace

}  // namespace mirvak

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

namespace mirvak {

const EdgeKernelSet kAvx512EdgeKernels = {"avx512", kSimdAvx512, &Avx512Pair};

}  // namespace mirvak
