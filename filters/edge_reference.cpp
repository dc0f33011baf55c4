// The kernel tables and the plain reference convolutions and gray conversion: nine
// products per kernel and a double multiply per byte, kept plain so that they can be
// read as the definition the fast kernels are held to.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/edge_kernels.h"

namespace mirvak {

// Defines the edge filters as signed 3x3 tables and applies them directly to each channel byte.
// The range functions bound the raw responses using the same tables, and the convolutions pass
// each raw response through ScaleResponse with the caller's scale. A pair adds two magnitudes, a
// single table keeps its sign up to the scaling, and the compass keeps the largest of eight. The
// entries of each table sum to zero, so a flat area responds with 0. Source and destination must
// not overlap, because neighbours are still read after earlier bytes are written. The gray
// conversion uses no table.
const int32_t kPairKernelTables[3][2][9] = {
    {{0, 0, 0, 0, 1, -1, 0, 0, 0}, {0, -1, 0, 0, 1, 0, 0, 0, 0}},
    {{-1, 0, 1, -2, 0, 2, -1, 0, 1}, {1, 2, 1, 0, 0, 0, -1, -2, -1}},  // Sobel
    {{0, 0, -1, 0, 1, 0, 0, 0, 0}, {0, -1, 0, 0, 0, 1, 0, 0, 0}},
};

const int32_t kSingleKernelTables[4][9] = {
    {0, 0, -1, 0, 0, 0, 1, 0, 0},
    {0, -1, 0, -1, 4, -1, 0, -1, 0},
    {-1, -1, -1, -1, 8, -1, -1, -1, -1},
    {1, -2, 1, -2, 4, -2, 1, -2, 1},
};

// Each mask moves the block of five ones one place round the centre, anticlockwise as laid out
// here, so the eight cover every direction in 45 degree steps.
const int32_t kCompassMaskTables[8][9] = {
    {1, 1, 1, 1, -2, 1, -1, -1, -1},   {1, 1, 1, 1, -2, -1, 1, -1, -1},
    {1, 1, -1, 1, -2, -1, 1, 1, -1},   {1, -1, -1, 1, -2, -1, 1, 1, 1},
    {-1, -1, -1, 1, -2, 1, 1, 1, 1},   {-1, -1, 1, -1, -2, 1, 1, 1, 1},
    {-1, 1, 1, -1, -2, 1, -1, 1, 1},   {1, 1, 1, -1, -2, 1, -1, -1, 1},
};

namespace {

int32_t PositiveSum(const int32_t* table) {
  int32_t sum = 0;
  for (int32_t i = 0; i < 9; ++i) sum += table[i] > 0 ? table[i] : 0;
  return sum;
}

int32_t NegativeSum(const int32_t* table) {
  int32_t sum = 0;
  for (int32_t i = 0; i < 9; ++i) sum += table[i] < 0 ? table[i] : 0;
  return sum;
}

// The extremes come from 255 under all entries of one sign and 0 under the rest. The first Sobel
// table has sums 4 and -4, which gives 1020.
int32_t LargestMagnitude(const int32_t* table) {
  const int32_t positive = PositiveSum(table);
  const int32_t negative = -NegativeSum(table);
  return 255 * (positive > negative ? positive : negative);
}

// The response of one table at one byte: the 32-bit sum of its nine products with the
// bytes of the same channel around it (centre points at the byte, c is the channel count).
int32_t Convolve(const uint8_t* centre, ptrdiff_t stride, int32_t c, const int32_t* table) {
  int32_t sum = 0;
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t k = 0; k < 3; ++k) {
      // table[0] meets the byte one row and one pixel before the centre, and table[4] the centre
      // itself. The caller must therefore keep centre off the border pixels.
      sum += table[r * 3 + k] * centre[static_cast<ptrdiff_t>(r - 1) * stride + static_cast<ptrdiff_t>(k - 1) * c];
    }
  }
  return sum;
}

int32_t Magnitude(int32_t value) { return value < 0 ? -value : value; }

}  // namespace

ResponseRange PairResponseRange(int32_t kernel) {
  const auto& pair = kPairKernelTables[kernel - kFirstPairKernel];
  // |A| + |B| = max(|A + B|, |A - B|): when both tables have only even entries, every
  // response is even (Sobel's are).
  bool even = true;
  for (int32_t i = 0; i < 9; ++i) {
    even = even && (pair[0][i] + pair[1][i]) % 2 == 0 && (pair[0][i] - pair[1][i]) % 2 == 0;
  }
  // Adding the two separate maxima gives an upper bound that need not be reached: Sobel gets 2040,
  // though its A + B and A - B peak at 1530.
  return {0, LargestMagnitude(pair[0]) + LargestMagnitude(pair[1]), even ? 2 : 1};
}

// The lower end is negative because the sign is kept: the second table gives -1020 to 1020.
ResponseRange SingleResponseRange(int32_t kernel) {
  const int32_t* table = kSingleKernelTables[kernel - kFirstSingleKernel];
  return {255 * NegativeSum(table), 255 * PositiveSum(table)};
}

ResponseRange CompassResponseRange() {
  int32_t highest = 0;
  for (const auto& mask : kCompassMaskTables) {
    // Each mask has five ones, so the top is 1275. The low end stays 0 because ReferenceCompass
    // starts its maximum there.
    const int32_t top = 255 * PositiveSum(mask);
    if (top > highest) highest = top;
  }
  return {0, highest};
}

void ReferencePairConvolution(const uint8_t* src, int32_t src_stride, uint8_t* dst,
                              int32_t dst_stride, int32_t width, int32_t height,
                              int32_t channels, int32_t kernel, double scale) {
  // With fewer than 3 pixels either way there is no interior, and the border fill would
  // copy from a row or pixel that does not exist.
  if (width < 3 || height < 3) return;
  const int32_t* kernel_a = kPairKernelTables[kernel - kFirstPairKernel][0];
  const int32_t* kernel_b = kPairKernelTables[kernel - kFirstPairKernel][1];
  for (int32_t y = 1; y <= height - 2; ++y) {
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * src_stride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    // x counts bytes, not pixels, and skips the first and last pixel: width 4 with 3 channels runs
    // from 3 to 8.
    for (int32_t x = channels; x <= (width - 1) * channels - 1; ++x) {
      const int32_t a = Convolve(in + x, src_stride, channels, kernel_a);
      const int32_t b = Convolve(in + x, src_stride, channels, kernel_b);
      out[x] = ScaleResponse(Magnitude(a) + Magnitude(b), scale);
    }
  }
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
  // Rows go first, with their end pixels still unset. The column pass below then fills those ends
  // in every row, so a corner takes the value of the nearest interior pixel.
  std::memcpy(dst, dst + dst_stride, row_bytes);
  std::memcpy(dst + static_cast<ptrdiff_t>(height - 1) * dst_stride,
              dst + static_cast<ptrdiff_t>(height - 2) * dst_stride, row_bytes);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    std::memcpy(out, out + channels, static_cast<size_t>(channels));
    std::memcpy(out + static_cast<ptrdiff_t>(width - 1) * channels,
                out + static_cast<ptrdiff_t>(width - 2) * channels, static_cast<size_t>(channels));
  }
}

void ReferenceSingleConvolution(const uint8_t* src, int32_t src_stride, uint8_t* dst,
                                int32_t dst_stride, int32_t width, int32_t height,
                                int32_t channels, int32_t kernel, double scale) {
  const int32_t* table = kSingleKernelTables[kernel - kFirstSingleKernel];
  // Only the interior is written; the border bytes of dst keep what they held. Below 3 pixels
  // either way the loops do not run.
  for (int32_t y = 1; y <= height - 2; ++y) {
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * src_stride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    for (int32_t x = channels; x <= (width - 1) * channels - 1; ++x) {
      out[x] = ScaleResponse(Convolve(in + x, src_stride, channels, table), scale);
    }
  }
}

void ReferenceCompass(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                      int32_t width, int32_t height, int32_t channels, double scale) {
  for (int32_t y = 1; y <= height - 2; ++y) {
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * src_stride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    for (int32_t x = channels; x <= (width - 1) * channels - 1; ++x) {
      // Starting at 0 drops negative responses: a lone 255 on black gives -510 under all eight
      // masks, so 0 is scaled.
      int32_t best = 0;
      for (const auto& mask : kCompassMaskTables) {
        const int32_t response = Convolve(in + x, src_stride, channels, mask);
        if (response > best) best = response;
      }
      out[x] = ScaleResponse(best, scale);
    }
  }
}

void ReferenceGray(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                   int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * src_stride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* pixel = in + 3 * static_cast<ptrdiff_t>(x);
      const int32_t blue = pixel[0];
      const int32_t green = pixel[1];
      const int32_t red = pixel[2];
      // The weights add up to 1000, so white stays 255 and the cast cannot overflow. The division
      // truncates: pure blue gives 29070 / 1000 = 29.
      out[x] = static_cast<uint8_t>((blue * 114 + green * 587 + red * 299) / 1000);
    }
  }
}

}  // namespace mirvak
