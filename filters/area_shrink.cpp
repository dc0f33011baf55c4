// The area shrink's reference, its separable fast kernel and the picture-level shrink.
#include "filters/area_shrink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace mirvak {

namespace {

int64_t Overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  const int64_t low = a0 > b0 ? a0 : b0;
  const int64_t high = a1 < b1 ? a1 : b1;
  return high > low ? high - low : 0;
}

int64_t GreatestCommonDivisor(int64_t a, int64_t b) {
  while (b != 0) {
    const int64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

}  // namespace

void ReferenceAreaShrink(const uint8_t* src, int32_t src_stride, int32_t src_width,
                         int32_t src_height, uint8_t* dst, int32_t dst_stride, int32_t dst_width,
                         int32_t dst_height, int32_t channels) {
  const int64_t w = src_width, h = src_height, dw = dst_width, dh = dst_height;
  const int64_t divisor = w * h;
  for (int64_t o = 0; o < dh; ++o) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(o) * dst_stride;
    const int64_t first_row = o * h / dh;
    const int64_t last_row = ((o + 1) * h - 1) / dh;
    for (int64_t i = 0; i < dw; ++i) {
      const int64_t first_column = i * w / dw;
      const int64_t last_column = ((i + 1) * w - 1) / dw;
      for (int32_t c = 0; c < channels; ++c) {
        int64_t sum = 0;
        for (int64_t k = first_row; k <= last_row; ++k) {
          const int64_t wy = Overlap(o * h, (o + 1) * h, k * dh, (k + 1) * dh);
          const uint8_t* in = src + static_cast<ptrdiff_t>(k) * src_stride;
          for (int64_t j = first_column; j <= last_column; ++j) {
            const int64_t wx = Overlap(i * w, (i + 1) * w, j * dw, (j + 1) * dw);
            sum += wx * wy * in[j * channels + c];
          }
        }
        out[i * channels + c] = static_cast<uint8_t>((2 * sum + divisor) / (2 * divisor));
      }
    }
  }
}

UnsignedDivider MakeDivider(uint32_t divisor) {
  int32_t l = 0;
  while ((uint64_t{1} << l) < divisor) ++l;
  UnsignedDivider divider;
  divider.shift = 31 + l;
  const uint64_t power = uint64_t{1} << divider.shift;
  divider.multiplier = (power + divisor - 1) / divisor;
  return divider;
}

namespace {

// The weights of one axis, reduced by the greatest common divisor of the two sizes: for
// output n, the source lines first[n] .. first[n] + count[n] - 1 with the weights
// weights[start[n]] onwards. Every overlap is a multiple of that divisor, because every
// boundary is a multiple of both sizes.
struct AxisWeights {
  int32_t* first = nullptr;
  int32_t* count = nullptr;
  int32_t* start = nullptr;
  uint32_t* weights = nullptr;
  uint64_t total = 0;  // the reduced weights of one output sum to this

  ~AxisWeights() {
    std::free(first);
    std::free(weights);
  }

  bool Build(int64_t size, int64_t shrunk) {
    const int64_t divisor = GreatestCommonDivisor(size, shrunk);
    // Each output covers at most size / shrunk + 2 lines, so the weights of all of them
    // number fewer than size + 2 * shrunk.
    first = static_cast<int32_t*>(std::calloc(static_cast<size_t>(shrunk) * 3, sizeof(int32_t)));
    weights = static_cast<uint32_t*>(
        std::calloc(static_cast<size_t>(size + 2 * shrunk), sizeof(uint32_t)));
    if (first == nullptr || weights == nullptr) return false;
    count = first + shrunk;
    start = count + shrunk;
    total = static_cast<uint64_t>(size / divisor);
    int32_t next = 0;
    for (int64_t n = 0; n < shrunk; ++n) {
      const int64_t first_line = n * size / shrunk;
      const int64_t last_line = ((n + 1) * size - 1) / shrunk;
      first[n] = static_cast<int32_t>(first_line);
      count[n] = static_cast<int32_t>(last_line - first_line + 1);
      start[n] = next;
      for (int64_t line = first_line; line <= last_line; ++line) {
        weights[next++] = static_cast<uint32_t>(
            Overlap(n * size, (n + 1) * size, line * shrunk, (line + 1) * shrunk) / divisor);
      }
    }
    return true;
  }
};

// The horizontal pass of one source row: per output pixel and channel, the sum of the
// covered bytes times their column weights.
template <int32_t kChannels, class Sum>
void HorizontalPass(const uint8_t* in, const AxisWeights& columns, int32_t dst_width,
                    Sum* row_sums) {
  for (int32_t i = 0; i < dst_width; ++i) {
    const uint8_t* pixel = in + static_cast<ptrdiff_t>(columns.first[i]) * kChannels;
    const uint32_t* wx = columns.weights + columns.start[i];
    Sum part[kChannels] = {};
    for (int32_t j = 0; j < columns.count[i]; ++j, pixel += kChannels) {
      for (int32_t c = 0; c < kChannels; ++c) part[c] += static_cast<Sum>(wx[j]) * pixel[c];
    }
    for (int32_t c = 0; c < kChannels; ++c) row_sums[i * kChannels + c] = part[c];
  }
}

// Output row o: the horizontal passes of the source rows it covers, weighted and added,
// then divided. A source row shared with the output row before is not passed again: its
// sums are still in the buffer.
template <int32_t kChannels, class Sum, class Divide>
void ShrinkRows(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                int32_t dst_width, int32_t dst_height, const AxisWeights& columns,
                const AxisWeights& rows, Sum* sums, Sum* row_sums, Sum divisor, Divide divide) {
  const size_t row_values = static_cast<size_t>(dst_width) * kChannels;
  int32_t passed_row = -1;
  for (int32_t o = 0; o < dst_height; ++o) {
    std::memset(sums, 0, row_values * sizeof(Sum));
    for (int32_t r = 0; r < rows.count[o]; ++r) {
      const int32_t k = rows.first[o] + r;
      if (k != passed_row) {
        HorizontalPass<kChannels>(src + static_cast<ptrdiff_t>(k) * src_stride, columns,
                                  dst_width, row_sums);
        passed_row = k;
      }
      const Sum weight = rows.weights[rows.start[o] + r];
      for (size_t v = 0; v < row_values; ++v) sums[v] += weight * row_sums[v];
    }
    uint8_t* out = dst + static_cast<ptrdiff_t>(o) * dst_stride;
    for (size_t v = 0; v < row_values; ++v) {
      out[v] = static_cast<uint8_t>(divide(2 * sums[v] + divisor));
    }
  }
}

template <int32_t kChannels>
bool ShrinkWithChannels(const uint8_t* src, int32_t src_stride, int32_t src_width,
                        int32_t src_height, uint8_t* dst, int32_t dst_stride, int32_t dst_width,
                        int32_t dst_height) {
  AxisWeights columns, rows;
  if (!columns.Build(src_width, dst_width) || !rows.Build(src_height, dst_height)) return false;
  const uint64_t divisor = columns.total * rows.total;
  const size_t row_values = static_cast<size_t>(dst_width) * kChannels;
  // With n = 2 S + D at most 511 D below 2^31, every sum fits 32 bits and the rounding
  // division is a multiply and a shift; larger reduced sizes (sizes with few common
  // factors) take 64-bit sums and a corrected floating-point quotient.
  if (divisor < (uint64_t{1} << 31) / 511) {
    auto* sums = static_cast<uint32_t*>(std::malloc(2 * row_values * sizeof(uint32_t)));
    if (sums == nullptr) return false;
    const UnsignedDivider divider = MakeDivider(static_cast<uint32_t>(2 * divisor));
    ShrinkRows<kChannels>(src, src_stride, dst, dst_stride, dst_width, dst_height, columns, rows,
                          sums, sums + row_values, static_cast<uint32_t>(divisor),
                          [divider](uint32_t n) { return divider.Divide(n); });
    std::free(sums);
    return true;
  }
  auto* sums = static_cast<uint64_t*>(std::malloc(2 * row_values * sizeof(uint64_t)));
  if (sums == nullptr) return false;
  // The quotient is at most 255, and the conversion, the reciprocal and the product each
  // err by less than 2^-52 relative, so the truncated estimate is off by at most one
  // either way; comparing its products with n corrects it.
  const uint64_t twice = 2 * divisor;
  const double reciprocal = 1.0 / static_cast<double>(twice);
  ShrinkRows<kChannels>(src, src_stride, dst, dst_stride, dst_width, dst_height, columns, rows,
                        sums, sums + row_values, divisor, [twice, reciprocal](uint64_t n) {
                          uint64_t q = static_cast<uint64_t>(static_cast<double>(n) * reciprocal);
                          if (q * twice > n) --q;
                          if ((q + 1) * twice <= n) ++q;
                          return q;
                        });
  std::free(sums);
  return true;
}

}  // namespace

bool AreaShrink(const uint8_t* src, int32_t src_stride, int32_t src_width, int32_t src_height,
                uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height,
                int32_t channels) {
  if (channels == 3) {
    return ShrinkWithChannels<3>(src, src_stride, src_width, src_height, dst, dst_stride,
                                 dst_width, dst_height);
  }
  return ShrinkWithChannels<1>(src, src_stride, src_width, src_height, dst, dst_stride, dst_width,
                               dst_height);
}

AreaShrinkResult ShrinkByArea(const DibImage& source, int32_t dst_width, int32_t dst_height,
                              DibImage& shrunk) {
  const int32_t kind = source.Kind();
  if (kind != kPixelGray && kind != kPixelColour) return kShrinkNotGrayOrColour;
  if (dst_width <= 0 || dst_height <= 0 || dst_width > source.Width() ||
      dst_height > source.Height()) {
    return kShrinkBadSize;
  }
  // The new picture is built aside and handed over only when it is complete, so a
  // failure leaves shrunk as it was.
  DibImage result;
  if (result.CreateUninitialised(dst_width, dst_height, kind) == 0) return kShrinkNoMemory;
  const int32_t channels = kind == kPixelColour ? 3 : 1;
  if (!AreaShrink(source.Bits(), source.Stride(), source.Width(), source.Height(), result.Bits(),
                  result.Stride(), dst_width, dst_height, channels)) {
    return kShrinkNoMemory;
  }
  if (kind == kPixelGray && source.Palette() != nullptr) {
    std::memcpy(result.Palette(), source.Palette(), 256 * sizeof(RgbQuad));
  }
  shrunk.MoveFrom(result);
  return kShrinkDone;
}

}  // namespace mirvak
