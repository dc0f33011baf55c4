// Decoded rows into our images. The fast version walks each stored row once, stepping
// through the destination by a fixed offset per pixel: for every orientation a stored
// row is a line of the upright picture (a row or a column, in either direction).
#include "image/picture_pack.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define MIRVAK_PACK_SSSE3 1
#endif

namespace mirvak {

namespace {

#ifdef MIRVAK_PACK_SSSE3
// red, green, blue → blue, green, red for a row stored in the same direction, five
// pixels per 16-byte step: each store's last byte is the next pixel's first and is
// written again, right, by the next step. Bit-identical to the plain loop, which does
// the last pixels.
__attribute__((target("ssse3"))) int32_t SwapRedBlueSsse3(const uint8_t* src, int32_t width, uint8_t* dst) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  int32_t x = 0;
  // Six pixels left: the 16 bytes read and written stay inside both rows.
  for (; x + 6 <= width; x += 5) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * static_cast<int64_t>(x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * static_cast<int64_t>(x)), _mm_shuffle_epi8(pixels, order));
  }
  return x;
}

// SSSE3 when the CPU has it and MIRVAK_SIMD does not hold the code to "scalar" or
// "sse2" (the filters' cap, so that one setting runs the whole suite on plain code).
bool UseSsse3() {
  static const bool use = [] {
    const char* cap = std::getenv("MIRVAK_SIMD");
    if (cap != nullptr && (std::strcmp(cap, "scalar") == 0 || std::strcmp(cap, "sse2") == 0)) return false;
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return use;
}
#endif

// Blue, green, red of one decoded pixel, alpha composited over black.
struct Bgr {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
};

inline Bgr DecodedPixel(const uint8_t* p, DecodedLayout layout) {
  switch (layout) {
    case DecodedLayout::kRgb: return Bgr{p[2], p[1], p[0]};
    case DecodedLayout::kRgba: return Bgr{OverBlack(p[2], p[3]), OverBlack(p[1], p[3]), OverBlack(p[0], p[3])};
    case DecodedLayout::kBgr: return Bgr{p[0], p[1], p[2]};
    case DecodedLayout::kBgra: return Bgr{OverBlack(p[0], p[3]), OverBlack(p[1], p[3]), OverBlack(p[2], p[3])};
    default: return Bgr{p[0], p[0], p[0]};
  }
}

bool QuarterTurned(int32_t orientation) { return orientation >= 5 && orientation <= 8; }

// One stored row into the destination, starting at dst and moving step bytes per pixel.
template <DecodedLayout kLayout, bool kGray>
void PackRow(const uint8_t* src, int32_t width, uint8_t* dst, int64_t step) {
  constexpr int32_t kBytes = kLayout == DecodedLayout::kRgb || kLayout == DecodedLayout::kBgr ? 3
                             : kLayout == DecodedLayout::kGray                                 ? 1
                                                                                               : 4;
  for (int32_t x = 0; x < width; ++x, src += kBytes, dst += step) {
    const Bgr pixel = DecodedPixel(src, kLayout);
    if (kGray) {
      dst[0] = pixel.green;
    } else {
      dst[0] = pixel.blue;
      dst[1] = pixel.green;
      dst[2] = pixel.red;
    }
  }
}

template <bool kGray>
void PackRowOfLayout(DecodedLayout layout, const uint8_t* src, int32_t width, uint8_t* dst, int64_t step) {
  // Rows that keep their direction in colour: a copy (WIC's JPEG rows) or a red-blue swap
  // (libheif's), the bulk of every photo that needs no turn.
  if (!kGray && step == 3 && layout == DecodedLayout::kBgr) {
    std::memcpy(dst, src, 3 * static_cast<size_t>(width));
    return;
  }
#ifdef MIRVAK_PACK_SSSE3
  if (!kGray && step == 3 && layout == DecodedLayout::kRgb && UseSsse3()) {
    const int32_t done = SwapRedBlueSsse3(src, width, dst);
    PackRow<DecodedLayout::kRgb, false>(src + 3 * static_cast<int64_t>(done), width - done,
                                        dst + 3 * static_cast<int64_t>(done), step);
    return;
  }
#endif
  switch (layout) {
    case DecodedLayout::kRgb: PackRow<DecodedLayout::kRgb, kGray>(src, width, dst, step); break;
    case DecodedLayout::kRgba: PackRow<DecodedLayout::kRgba, kGray>(src, width, dst, step); break;
    case DecodedLayout::kBgr: PackRow<DecodedLayout::kBgr, kGray>(src, width, dst, step); break;
    case DecodedLayout::kBgra: PackRow<DecodedLayout::kBgra, kGray>(src, width, dst, step); break;
    default: PackRow<DecodedLayout::kGray, kGray>(src, width, dst, step); break;
  }
}

// Offset in image's block of the upright pixel (x, y) counted from the top.
int64_t PixelOffset(const DibImage& image, int32_t x, int32_t y, int32_t pixel_bytes) {
  const int64_t stored_row = static_cast<int64_t>(image.Height()) - 1 - y;
  return stored_row * image.Stride() + static_cast<int64_t>(x) * pixel_bytes;
}

}  // namespace

int32_t DecodedPixelBytes(DecodedLayout layout) {
  switch (layout) {
    case DecodedLayout::kRgb:
    case DecodedLayout::kBgr: return 3;
    case DecodedLayout::kGray: return 1;
    default: return 4;
  }
}

void OrientedSize(int32_t stored_width, int32_t stored_height, int32_t orientation, int32_t& width,
                  int32_t& height) {
  width = QuarterTurned(orientation) ? stored_height : stored_width;
  height = QuarterTurned(orientation) ? stored_width : stored_height;
}

void UprightPosition(int32_t x, int32_t y, int32_t stored_width, int32_t stored_height, int32_t orientation,
                     int32_t& upright_x, int32_t& upright_y) {
  const int32_t w = stored_width;
  const int32_t h = stored_height;
  switch (orientation) {
    case 2: upright_x = w - 1 - x; upright_y = y; break;
    case 3: upright_x = w - 1 - x; upright_y = h - 1 - y; break;
    case 4: upright_x = x; upright_y = h - 1 - y; break;
    case 5: upright_x = y; upright_y = x; break;
    case 6: upright_x = h - 1 - y; upright_y = x; break;
    case 7: upright_x = h - 1 - y; upright_y = w - 1 - x; break;
    case 8: upright_x = y; upright_y = w - 1 - x; break;
    default: upright_x = x; upright_y = y; break;
  }
}

int32_t CreateUprightImage(DibImage& image, int32_t stored_width, int32_t stored_height, int32_t orientation,
                           int32_t kind) {
  if (kind != kPixelGray && kind != kPixelColour) return 0;
  int32_t width = 0;
  int32_t height = 0;
  OrientedSize(stored_width, stored_height, orientation, width, height);
  return image.CreateUninitialised(width, height, kind);
}

void PackDecodedRows(const uint8_t* rows, int64_t row_stride, int32_t first_row, int32_t row_count,
                     int32_t stored_width, int32_t stored_height, DecodedLayout layout, int32_t orientation,
                     DibImage& image) {
  const bool gray = image.Kind() == kPixelGray;
  const int32_t pixel_bytes = gray ? 1 : 3;
  for (int32_t i = 0; i < row_count; ++i) {
    const int32_t y = first_row + i;
    if (y < 0 || y >= stored_height) continue;
    // The upright places of this row's first and second pixel give the step.
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    UprightPosition(0, y, stored_width, stored_height, orientation, x0, y0);
    UprightPosition(1, y, stored_width, stored_height, orientation, x1, y1);
    const int64_t start = PixelOffset(image, x0, y0, pixel_bytes);
    const int64_t step = PixelOffset(image, x1, y1, pixel_bytes) - start;
    const uint8_t* src = rows + static_cast<int64_t>(i) * row_stride;
    if (gray) {
      PackRowOfLayout<true>(layout, src, stored_width, image.Bits() + start, step);
    } else {
      PackRowOfLayout<false>(layout, src, stored_width, image.Bits() + start, step);
    }
  }
}

void PackDecodedRowsReference(const uint8_t* rows, int64_t row_stride, int32_t first_row, int32_t row_count,
                              int32_t stored_width, int32_t stored_height, DecodedLayout layout,
                              int32_t orientation, DibImage& image) {
  const bool gray = image.Kind() == kPixelGray;
  const int32_t pixel_bytes = gray ? 1 : 3;
  const int32_t source_bytes = DecodedPixelBytes(layout);
  for (int32_t i = 0; i < row_count; ++i) {
    const int32_t y = first_row + i;
    if (y < 0 || y >= stored_height) continue;
    for (int32_t x = 0; x < stored_width; ++x) {
      const Bgr pixel = DecodedPixel(rows + static_cast<int64_t>(i) * row_stride + static_cast<int64_t>(x) * source_bytes,
                                     layout);
      int32_t ux = 0;
      int32_t uy = 0;
      UprightPosition(x, y, stored_width, stored_height, orientation, ux, uy);
      uint8_t* dst = image.Bits() + PixelOffset(image, ux, uy, pixel_bytes);
      if (gray) {
        dst[0] = pixel.green;
      } else {
        dst[0] = pixel.blue;
        dst[1] = pixel.green;
        dst[2] = pixel.red;
      }
    }
  }
}

}  // namespace mirvak
