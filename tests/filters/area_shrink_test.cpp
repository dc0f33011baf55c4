// The area shrink: the reference on hand-worked pictures and against an independent mean,
// the fast kernel bit-identical to it over a table of sizes and strides, the rounding
// division, and the picture-level shrink's kinds, table and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filter_test_images.h"
#include "filters/area_shrink.h"
#include "image/dib_image.h"
#include "tests/support/image_invariant.h"

namespace mirvak {
namespace {

using testing::ByteAt;
using testing::InvariantBreach;
using testing::MakeImage;

// Rows of a raw picture with its own stride, filled with random bytes, padding included.
struct RawPicture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;
  int32_t stride = 0;
  std::vector<uint8_t> bytes;

  RawPicture(int32_t w, int32_t h, int32_t c, int32_t padding, uint32_t seed)
      : width(w), height(h), channels(c), stride(w * c + padding),
        bytes(static_cast<size_t>(stride) * h) {
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
  }
};

std::vector<uint8_t> Shrink(bool fast, const RawPicture& in, int32_t dw, int32_t dh,
                            bool upwards, int32_t dst_padding) {
  const int32_t dst_stride = dw * in.channels + dst_padding;
  std::vector<uint8_t> out(static_cast<size_t>(dst_stride) * dh, 0xA5);
  const uint8_t* src = in.bytes.data();
  int32_t src_stride = in.stride;
  uint8_t* dst = out.data();
  int32_t stride = dst_stride;
  if (upwards) {
    src += static_cast<ptrdiff_t>(in.height - 1) * in.stride;
    src_stride = -in.stride;
    dst += static_cast<ptrdiff_t>(dh - 1) * dst_stride;
    stride = -dst_stride;
  }
  if (fast) {
    EXPECT_TRUE(AreaShrink(src, src_stride, in.width, in.height, dst, stride, dw, dh, in.channels));
  } else {
    ReferenceAreaShrink(src, src_stride, in.width, in.height, dst, stride, dw, dh, in.channels);
  }
  return out;
}

TEST(ReferenceAreaShrink, WeighsPartlyCoveredPixelsByTheirArea) {
  // 3 -> 2 columns: output 0 covers pixel 0 and half of pixel 1, output 1 the other half
  // and pixel 2, so the means are (0 + 90 / 2) / 1.5 = 30 and (45 + 255) / 1.5 = 200.
  const uint8_t row[3] = {0, 90, 255};
  uint8_t out[2] = {};
  ReferenceAreaShrink(row, 3, 3, 1, out, 2, 2, 1, 1);
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(out[1], 200);
  // Two rows to one: a half is rounded up, anything below stays down.
  const uint8_t column[2][4] = {{1, 10, 0, 255}, {2, 11, 0, 254}};
  uint8_t mean[4] = {};
  ReferenceAreaShrink(&column[0][0], 4, 4, 2, mean, 4, 4, 1, 1);
  EXPECT_EQ(mean[0], 2);    // 1.5
  EXPECT_EQ(mean[1], 11);   // 10.5
  EXPECT_EQ(mean[2], 0);
  EXPECT_EQ(mean[3], 255);  // 254.5
  // 5 -> 3 in both directions on a colour picture: each channel on its own; the centre
  // output covers the centre pixel fully and its eight neighbours by 2/3 or 4/9.
  DibImage colour;
  MakeImage(colour, 5, 5, kPixelColour, [](int32_t x, int32_t y, int32_t ch) {
    return ch == 0 ? (x == 2 && y == 2 ? 225 : 0) : (ch == 1 ? 40 : x * 50);
  });
  uint8_t shrunk[3 * 3 * 3] = {};
  ReferenceAreaShrink(colour.Bits(), colour.Stride(), 5, 5, shrunk, 9, 3, 3, 3);
  const uint8_t* centre = shrunk + 3 * 3 + 3;
  EXPECT_EQ(centre[0], 81);  // 225 * 9 / 25
  EXPECT_EQ(centre[1], 40);
  EXPECT_EQ(centre[2], 100);
  EXPECT_EQ(shrunk[0], 0);    // the corner output does not reach the centre pixel
  EXPECT_EQ(shrunk[2], 20);   // columns 0 and 2/3 of 1: (0 + 50 * 2/3) / (5/3) = 20
}

TEST(ReferenceAreaShrink, OneOutputPixelIsTheRoundedMeanOfAll) {
  for (const int32_t channels : {1, 3}) {
    const RawPicture in(37, 23, channels, 3, 7);
    const std::vector<uint8_t> out = Shrink(false, in, 1, 1, false, 0);
    for (int32_t c = 0; c < channels; ++c) {
      int64_t sum = 0;
      for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width; ++x) sum += in.bytes[y * in.stride + x * channels + c];
      }
      const int64_t n = int64_t{37} * 23;
      EXPECT_EQ(out[c], (sum + n / 2) / n) << "channel " << c;  // n is odd: no halves
    }
  }
}

TEST(ReferenceAreaShrink, KeepsAPictureOfTheSameSize) {
  const RawPicture in(11, 7, 3, 1, 3);
  const std::vector<uint8_t> out = Shrink(false, in, 11, 7, false, 1);
  for (int32_t y = 0; y < 7; ++y) {
    EXPECT_EQ(std::memcmp(&out[y * 34], &in.bytes[y * 34], 33), 0) << "row " << y;
  }
}

struct ShrinkCase {
  int32_t w, h, dw, dh;
};

// Odd and prime ratios, equal and 1-pixel sizes, a width shrunk but not the height, the
// 32-bit sums' last size (2047 x 2047 to one pixel) and the first that takes 64 bits
// (2053 x 2053), sizes with no common factor (the last with 64-bit sums), and a camera
// photo to the fitted size.
const ShrinkCase kShrinkCases[] = {
    {23, 16, 7, 5},     {7, 5, 7, 5},       {7, 5, 1, 1},     {1, 1, 1, 1},
    {13, 1, 4, 1},      {1, 17, 1, 3},      {30, 20, 10, 10}, {35, 21, 5, 3},
    {97, 89, 13, 11},   {64, 48, 63, 47},   {50, 40, 50, 13}, {2047, 2047, 1, 1},
    {2053, 2053, 1, 1}, {1201, 901, 641, 479}, {2999, 2003, 1000, 999},
    {4000, 3000, 1920, 1440},
};

TEST(AreaShrink, IsBitIdenticalToTheReference) {
  uint32_t seed = 1;
  for (const ShrinkCase& c : kShrinkCases) {
    for (const int32_t channels : {1, 3}) {
      // The large pictures once, gray; every small one both ways up with padding.
      const bool large = int64_t{c.w} * c.h > 1000000;
      if (large && channels == 3) continue;
      for (const bool upwards : {false, true}) {
        if (large && upwards) continue;
        const RawPicture in(c.w, c.h, channels, upwards ? 5 : 0, seed++);
        const int32_t padding = upwards ? 3 : 0;
        const std::vector<uint8_t> expected = Shrink(false, in, c.dw, c.dh, upwards, padding);
        const std::vector<uint8_t> actual = Shrink(true, in, c.dw, c.dh, upwards, padding);
        ASSERT_EQ(expected, actual) << c.w << "x" << c.h << " -> " << c.dw << "x" << c.dh
                                    << " channels " << channels << (upwards ? " upwards" : "");
        // The padding after each row is not written.
        for (int32_t y = 0; y < c.dh; ++y) {
          for (int32_t p = 0; p < padding; ++p) {
            ASSERT_EQ(actual[(y + 1) * (c.dw * channels + padding) - 1 - p], 0xA5);
          }
        }
      }
    }
  }
}

TEST(AreaShrink, ShrinksAFlippedPictureToTheFlippedShrink) {
  // What lets a bottom-up picture be shrunk by its stored rows: read and written upwards,
  // the result is the same bytes as read and written downwards.
  for (const ShrinkCase& c : kShrinkCases) {
    if (int64_t{c.w} * c.h > 1000000) continue;
    const RawPicture in(c.w, c.h, 3, 2, static_cast<uint32_t>(c.w + c.h));
    EXPECT_EQ(Shrink(false, in, c.dw, c.dh, true, 1), Shrink(false, in, c.dw, c.dh, false, 1))
        << c.w << "x" << c.h << " -> " << c.dw << "x" << c.dh;
  }
}

TEST(AreaShrink, ExtremeBytesStayExact) {
  // All 255 is the largest sum each size can make; it must come back as 255, not wrap.
  for (const ShrinkCase& c : kShrinkCases) {
    if (int64_t{c.w} * c.h > 1000000) continue;
    RawPicture in(c.w, c.h, 3, 0, 0);
    std::memset(in.bytes.data(), 255, in.bytes.size());
    const std::vector<uint8_t> out = Shrink(true, in, c.dw, c.dh, false, 0);
    for (const uint8_t b : out) ASSERT_EQ(b, 255) << c.w << "x" << c.h;
  }
}

// Sizes with few common factors take 64-bit sums and a corrected floating-point quotient.
// A mean exactly half-way between two levels rounds up there too. One row of 384 * 13852
// pixels is shrunk by one: output c - 1 covers pixel c - 1 by (width - c) and pixel c by
// c, so pixels a and a + 192 at c = (2j + 1) * 13852 make a mean of a + j + 1/2. At this
// width the floating-point estimate of many of those quotients falls just below them.
TEST(AreaShrink, WideSumsRoundExactHalvesUp) {
  constexpr int32_t kStep = 13852;
  constexpr int32_t kWidth = 384 * kStep;
  RawPicture in(kWidth, 1, 1, 0, 11);
  for (int32_t j = 0; j < 192; ++j) {
    const size_t c = static_cast<size_t>(2 * j + 1) * kStep;
    in.bytes[c - 1] = static_cast<uint8_t>(j % 64);
    in.bytes[c] = static_cast<uint8_t>(j % 64 + 192);
  }
  const std::vector<uint8_t> expected = Shrink(false, in, kWidth - 1, 1, false, 0);
  const std::vector<uint8_t> actual = Shrink(true, in, kWidth - 1, 1, false, 0);
  for (int32_t j = 0; j < 192; ++j) {
    const size_t at = static_cast<size_t>(2 * j + 1) * kStep - 1;
    ASSERT_EQ(expected[at], j % 64 + j + 1) << "output " << at;
    ASSERT_EQ(actual[at], expected[at]) << "output " << at;
  }
  EXPECT_TRUE(expected == actual);
}

TEST(UnsignedDivider, DividesExactlyUpTo31Bits) {
  const uint32_t divisors[] = {1,          2,          3,          7,          10,
                               511,        1024,       1025,       6375 * 2,   4190209 * 2 + 1,
                               1u << 30,   (1u << 30) - 1, (1u << 30) + 1, 2147483647u};
  const uint32_t top = 2147483647u;
  for (const uint32_t d : divisors) {
    const UnsignedDivider divider = MakeDivider(d);
    std::vector<uint32_t> ns = {0, 1, d - 1, d, top, top - 1, top - d + 1, top - top % d - 1,
                                top - top % d};
    for (uint32_t k = 1; k < 50; ++k) {
      const uint64_t multiple = uint64_t{d} * (top / d / k);
      ns.push_back(static_cast<uint32_t>(multiple));
      if (multiple > 0) ns.push_back(static_cast<uint32_t>(multiple - 1));
    }
    for (const uint32_t n : ns) {
      if (n > top) continue;
      ASSERT_EQ(divider.Divide(n), n / d) << n << " / " << d;
    }
  }
}

TEST(ShrinkByArea, KeepsTheKindAndTheGrayTable) {
  DibImage gray;
  MakeImage(gray, 9, 6, kPixelGray, [](int32_t x, int32_t y, int32_t) { return x * 20 + y; });
  DibImage shrunk;
  ASSERT_EQ(ShrinkByArea(gray, 4, 5, shrunk), kShrinkDone);
  EXPECT_EQ(InvariantBreach(shrunk), "");
  // Whatever table the source has goes with it (here an inverted ramp, which the image
  // core itself never makes).
  for (int32_t i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(255 - i);
    gray.Palette()[i] = RgbQuad{v, v, v, 0};
  }
  ASSERT_EQ(ShrinkByArea(gray, 4, 5, shrunk), kShrinkDone);
  EXPECT_EQ(shrunk.Kind(), kPixelGray);
  EXPECT_EQ(shrunk.Width(), 4);
  EXPECT_EQ(shrunk.Height(), 5);
  EXPECT_EQ(std::memcmp(shrunk.Palette(), gray.Palette(), 256 * sizeof(RgbQuad)), 0);
  std::vector<uint8_t> expected(static_cast<size_t>(shrunk.Stride()) * 5, 0);
  ReferenceAreaShrink(gray.Bits(), gray.Stride(), 9, 6, expected.data(), shrunk.Stride(), 4, 5, 1);
  EXPECT_EQ(std::memcmp(shrunk.Bits(), expected.data(), expected.size()), 0);

  DibImage colour;
  MakeImage(colour, 7, 5, kPixelColour, [](int32_t x, int32_t y, int32_t ch) {
    return x == 6 && y == 4 ? 255 * (ch == 2) : 10 * ch;
  });
  ASSERT_EQ(ShrinkByArea(colour, 7, 5, shrunk), kShrinkDone);
  EXPECT_EQ(InvariantBreach(shrunk), "");
  EXPECT_EQ(shrunk.Kind(), kPixelColour);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      for (int32_t ch = 0; ch < 3; ++ch) {
        ASSERT_EQ(ByteAt(shrunk, x, y, ch), ByteAt(colour, x, y, ch));
      }
    }
  }
}

TEST(ShrinkByArea, RefusesWhatItCannotShrinkAndLeavesTheResultAlone) {
  DibImage colour, bilevel, empty;
  MakeImage(colour, 8, 4, kPixelColour, [](int32_t x, int32_t, int32_t) { return x; });
  ASSERT_GT(bilevel.Create(8, 4, kPixelBilevel), 0);
  DibImage shrunk;
  ASSERT_GT(shrunk.Create(3, 2, kPixelGray), 0);
  uint8_t* const before = shrunk.Block();

  EXPECT_EQ(ShrinkByArea(bilevel, 4, 2, shrunk), kShrinkNotGrayOrColour);
  EXPECT_EQ(ShrinkByArea(empty, 1, 1, shrunk), kShrinkNotGrayOrColour);
  const int32_t sizes[][2] = {{0, 1}, {1, 0}, {-1, 2}, {9, 4}, {8, 5}, {9, 5}};
  for (const auto& size : sizes) {
    EXPECT_EQ(ShrinkByArea(colour, size[0], size[1], shrunk), kShrinkBadSize)
        << size[0] << "x" << size[1];
  }
  EXPECT_EQ(shrunk.Block(), before);
  EXPECT_EQ(shrunk.Width(), 3);
  EXPECT_EQ(shrunk.Kind(), kPixelGray);
}

}  // namespace
}  // namespace mirvak
