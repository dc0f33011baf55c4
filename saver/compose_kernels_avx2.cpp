// The AVX2 row kernels of the frame composer: byte shuffles (vpshufb) spread three bytes
// of each pixel into a lane of its own, eight pixels to a register. Only this file's own
// functions are compiled for AVX2 (a target region opened after every include); the
// dispatch calls into them only when the CPU has AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/simd_dispatch.h"
#include "saver/compose_kernels.h"
#include "saver/compose_row_tails.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace mirvak {
namespace {

using compose_rows::ColourPixels;
using compose_rows::GrayRampPixels;
using compose_rows::HeadPixels;

void Store(uint32_t* out, __m256i v, bool stream) {
  if (stream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out), v);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
  }
}

__m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

__m256i Join(__m128i low, __m128i high) { return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1); }

// Sixteen pixels at a time from four loads inside their 48 bytes: bytes 0-15, 12-27,
// 24-39 and 32-47, the last one's pixels four bytes further up its register.
void Avx2ColourRow(const uint8_t* bytes, int32_t count, uint32_t flip, uint32_t* out, bool stream) {
  int32_t i = stream ? HeadPixels(out, count, 32) : 0;
  ColourPixels(bytes, 0, i, flip, out);
  const __m256i flips = _mm256_set1_epi32(static_cast<int32_t>(flip));
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i spread_last = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                               4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  for (; i + 16 <= count; i += 16) {
    const uint8_t* p = bytes + 3 * static_cast<ptrdiff_t>(i);
    const __m256i first = _mm256_shuffle_epi8(Join(Load16(p), Load16(p + 12)), spread);
    const __m256i second = _mm256_shuffle_epi8(Join(Load16(p + 24), Load16(p + 32)), spread_last);
    Store(out + i, _mm256_xor_si256(first, flips), stream);
    Store(out + i + 8, _mm256_xor_si256(second, flips), stream);
  }
  ColourPixels(bytes, i, count, flip, out);
}

// Sixteen gray bytes in both halves of a register, each byte shuffled into the three
// colour bytes of its pixel.
void Avx2GrayRampRow(const uint8_t* bytes, int32_t count, uint32_t flip, uint32_t* out, bool stream) {
  int32_t i = stream ? HeadPixels(out, count, 32) : 0;
  GrayRampPixels(bytes, 0, i, flip, out);
  const __m256i flips = _mm256_set1_epi32(static_cast<int32_t>(flip));
  const __m256i first_eight = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1,  //
                                               4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
  const __m256i second_eight = _mm256_setr_epi8(8, 8, 8, -1, 9, 9, 9, -1, 10, 10, 10, -1, 11, 11, 11, -1,  //
                                                12, 12, 12, -1, 13, 13, 13, -1, 14, 14, 14, -1, 15, 15, 15, -1);
  for (; i + 16 <= count; i += 16) {
    const __m256i gray = _mm256_broadcastsi128_si256(Load16(bytes + i));
    Store(out + i, _mm256_xor_si256(_mm256_shuffle_epi8(gray, first_eight), flips), stream);
    Store(out + i + 8, _mm256_xor_si256(_mm256_shuffle_epi8(gray, second_eight), flips), stream);
  }
  GrayRampPixels(bytes, i, count, flip, out);
}

// The pixels are read word by word: vpgatherdd measured no faster here, a shrunk
// picture's gather being bound by reading its rows from memory.
void Avx2ColourGather(const uint8_t* row, const int32_t* columns, int32_t count, uint32_t flip, uint32_t* out) {
  compose_rows::GatherColourWords(row, columns, 0, count, flip, out);
}

void Avx2CopyRow(const uint32_t* from, int32_t count, uint32_t* out, bool stream) {
  if (count <= 0) return;
  if (!stream) {
    std::memcpy(out, from, static_cast<size_t>(count) * sizeof(uint32_t));
    return;
  }
  int32_t i = HeadPixels(out, count, 32);
  std::memcpy(out, from, static_cast<size_t>(i) * sizeof(uint32_t));
  for (; i + 16 <= count; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 8));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), a);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i + 8), b);
  }
  std::memcpy(out + i, from + i, static_cast<size_t>(count - i) * sizeof(uint32_t));
}

void Avx2Finish() { _mm_sfence(); }

}  // namespace

const ComposeKernelSet kAvx2ComposeKernels = {"avx2", kSimdAvx2, &Avx2ColourRow, &Avx2GrayRampRow, &Avx2ColourGather,
                                              &Avx2CopyRow,
                                              &Avx2Finish};

}  // namespace mirvak

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
