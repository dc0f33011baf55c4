// The SSE2 row kernels of the frame composer: 24-bit rows four pixels to a register by
// byte shifts, gray rows by unpacking each byte into a pixel. SSE2 is the baseline of
// both builds, so this file needs no target region.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/simd_dispatch.h"
#include "saver/compose_kernels.h"
#include "saver/compose_row_tails.h"

namespace mirvak {
namespace {

using compose_rows::ColourPixels;
using compose_rows::GrayRampPixels;
using compose_rows::HeadPixels;

void Store(uint32_t* out, __m128i v, bool stream) {
  if (stream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(out), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  }
}

// Pixels 0-3 from bytes 0-11 of bgr: pixels 2 and 3 moved to the upper half, then in each
// half the second pixel of the two moved up one byte into its lane, the top bytes zero.
__m128i ExpandFour(__m128i bgr) {
  const __m128i first = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i second = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
  const __m128i pairs = _mm_unpacklo_epi64(bgr, _mm_srli_si128(bgr, 6));
  return _mm_or_si128(_mm_and_si128(pairs, first), _mm_and_si128(_mm_slli_epi64(pairs, 8), second));
}

// Sixteen pixels at a time from three loads of exactly their 48 bytes.
void Sse2ColourRow(const uint8_t* bytes, int32_t count, uint32_t flip, uint32_t* out, bool stream) {
  int32_t i = stream ? HeadPixels(out, count, 16) : 0;
  ColourPixels(bytes, 0, i, flip, out);
  const __m128i flips = _mm_set1_epi32(static_cast<int32_t>(flip));
  for (; i + 16 <= count; i += 16) {
    const uint8_t* p = bytes + 3 * static_cast<ptrdiff_t>(i);
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    // Bytes 0-11, 12-23, 24-35 and 36-47 of the 48, each at the bottom of a register.
    const __m128i r1 = _mm_or_si128(_mm_srli_si128(v0, 12), _mm_slli_si128(v1, 4));
    const __m128i r2 = _mm_or_si128(_mm_srli_si128(v1, 8), _mm_slli_si128(v2, 8));
    const __m128i r3 = _mm_srli_si128(v2, 4);
    Store(out + i, _mm_xor_si128(ExpandFour(v0), flips), stream);
    Store(out + i + 4, _mm_xor_si128(ExpandFour(r1), flips), stream);
    Store(out + i + 8, _mm_xor_si128(ExpandFour(r2), flips), stream);
    Store(out + i + 12, _mm_xor_si128(ExpandFour(r3), flips), stream);
  }
  ColourPixels(bytes, i, count, flip, out);
}

// Sixteen gray bytes at a time: each byte doubled, then joined with itself and a zero,
// gives gray, gray, gray, 0.
void Sse2GrayRampRow(const uint8_t* bytes, int32_t count, uint32_t flip, uint32_t* out, bool stream) {
  int32_t i = stream ? HeadPixels(out, count, 16) : 0;
  GrayRampPixels(bytes, 0, i, flip, out);
  const __m128i flips = _mm_set1_epi32(static_cast<int32_t>(flip));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i gray = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i twice_low = _mm_unpacklo_epi8(gray, gray);
    const __m128i once_low = _mm_unpacklo_epi8(gray, zero);
    const __m128i twice_high = _mm_unpackhi_epi8(gray, gray);
    const __m128i once_high = _mm_unpackhi_epi8(gray, zero);
    Store(out + i, _mm_xor_si128(_mm_unpacklo_epi16(twice_low, once_low), flips), stream);
    Store(out + i + 4, _mm_xor_si128(_mm_unpackhi_epi16(twice_low, once_low), flips), stream);
    Store(out + i + 8, _mm_xor_si128(_mm_unpacklo_epi16(twice_high, once_high), flips), stream);
    Store(out + i + 12, _mm_xor_si128(_mm_unpackhi_epi16(twice_high, once_high), flips), stream);
  }
  GrayRampPixels(bytes, i, count, flip, out);
}

// SSE2 has no gather: the pixels are read word by word.
void Sse2ColourGather(const uint8_t* row, const int32_t* columns, int32_t count, uint32_t flip, uint32_t* out) {
  compose_rows::GatherColourWords(row, columns, 0, count, flip, out);
}

void Sse2CopyRow(const uint32_t* from, int32_t count, uint32_t* out, bool stream) {
  if (count <= 0) return;
  if (!stream) {
    std::memcpy(out, from, static_cast<size_t>(count) * sizeof(uint32_t));
    return;
  }
  int32_t i = HeadPixels(out, count, 16);
  std::memcpy(out, from, static_cast<size_t>(i) * sizeof(uint32_t));
  for (; i + 8 <= count; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 4), b);
  }
  std::memcpy(out + i, from + i, static_cast<size_t>(count - i) * sizeof(uint32_t));
}

void Sse2Finish() { _mm_sfence(); }

}  // namespace

const ComposeKernelSet kSse2ComposeKernels = {"sse2", kSimdSse2, &Sse2ColourRow, &Sse2GrayRampRow, &Sse2ColourGather,
                                              &Sse2CopyRow,
                                              &Sse2Finish};

}  // namespace mirvak
