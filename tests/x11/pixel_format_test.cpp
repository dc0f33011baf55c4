// Conversion of composed pixels to TrueColor visuals: the placement of each mask, the
// refusals, and the fast converter bit-identical to the plain one.
#include "x11/pixel_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mirvak {
namespace {

VisualDescription TrueColour(int32_t depth, int32_t bpp, int32_t msb, uint32_t r, uint32_t g, uint32_t b) {
  return VisualDescription{1, depth, bpp, msb, r, g, b};
}

TEST(ScaleChannel, KeepsTopBitsOrRepeatsThem) {
  EXPECT_EQ(ScaleChannel(0xAB, 8), 0xABu);
  EXPECT_EQ(ScaleChannel(0xFF, 5), 0x1Fu);
  EXPECT_EQ(ScaleChannel(0x80, 5), 0x10u);
  EXPECT_EQ(ScaleChannel(0xAB, 6), 0x2Au);
  EXPECT_EQ(ScaleChannel(0xFF, 10), 0x3FFu);
  EXPECT_EQ(ScaleChannel(0x80, 10), 0x202u);  // 1000 0000 10
  EXPECT_EQ(ScaleChannel(0x12, 1), 0u);
  EXPECT_EQ(ScaleChannel(0x1FF, 8), 0xFFu);  // only the low byte counts
}

// One pixel 0x00123456 in each layout, as the bytes the server expects.
struct LayoutCase {
  const char* name;
  VisualDescription visual;
  std::vector<uint8_t> bytes;
};

TEST(ConvertRow, PutsEachChannelUnderItsMask) {
  const LayoutCase cases[] = {
      {"xrgb lsb", TrueColour(24, 32, 0, 0xFF0000, 0xFF00, 0xFF), {0x56, 0x34, 0x12, 0x00}},
      {"xrgb msb", TrueColour(24, 32, 1, 0xFF0000, 0xFF00, 0xFF), {0x00, 0x12, 0x34, 0x56}},
      {"xbgr lsb", TrueColour(24, 32, 0, 0xFF, 0xFF00, 0xFF0000), {0x12, 0x34, 0x56, 0x00}},
      {"argb lsb, alpha set", TrueColour(32, 32, 0, 0xFF0000, 0xFF00, 0xFF), {0x56, 0x34, 0x12, 0xFF}},
      {"rgba lsb", TrueColour(32, 32, 0, 0xFF000000, 0xFF0000, 0xFF00), {0xFF, 0x56, 0x34, 0x12}},
      {"packed 24 lsb", TrueColour(24, 24, 0, 0xFF0000, 0xFF00, 0xFF), {0x56, 0x34, 0x12}},
      {"packed 24 msb", TrueColour(24, 24, 1, 0xFF0000, 0xFF00, 0xFF), {0x12, 0x34, 0x56}},
      // 10 bits a channel in a 32-bit pixel: 0x12 -> 0x048, 0x34 -> 0x0D0, 0x56 -> 0x159,
      // and the two top bits are fill.
      {"x2r10g10b10", TrueColour(32, 32, 0, 0x3FF00000, 0xFFC00, 0x3FF),
       {0x59, 0x41, 0x83, 0xC4}},
      // 5-6-5 in the low bits of a 24-bit pixel; the rest of the depth is fill.
      {"565 in 24", TrueColour(24, 32, 0, 0xF800, 0x7E0, 0x1F), {0xAA, 0x11, 0xFF, 0x00}},
  };
  for (const LayoutCase& c : cases) {
    PixelFormat format{};
    std::string reason;
    ASSERT_TRUE(DescribePixelFormat(c.visual, &format, &reason)) << c.name << ": " << reason;
    ASSERT_EQ(static_cast<size_t>(format.bytes_per_pixel), c.bytes.size()) << c.name;
    const uint32_t pixel = 0x00123456;
    std::vector<uint8_t> plain(c.bytes.size()), fast(c.bytes.size());
    ConvertRowPlain(format, &pixel, 1, plain.data());
    PixelConverter(format).ConvertRow(&pixel, 1, fast.data());
    EXPECT_EQ(plain, c.bytes) << c.name;
    EXPECT_EQ(fast, c.bytes) << c.name;
  }
}

TEST(ConvertRow, FastConverterIsBitIdenticalToThePlainOne) {
  const VisualDescription visuals[] = {
      TrueColour(24, 32, 0, 0xFF0000, 0xFF00, 0xFF), TrueColour(24, 32, 1, 0xFF0000, 0xFF00, 0xFF),
      TrueColour(32, 32, 0, 0xFF0000, 0xFF00, 0xFF), TrueColour(24, 32, 0, 0xFF, 0xFF00, 0xFF0000),
      TrueColour(24, 24, 0, 0xFF0000, 0xFF00, 0xFF), TrueColour(24, 24, 1, 0xFF, 0xFF00, 0xFF0000),
      TrueColour(32, 32, 1, 0x3FF00000, 0xFFC00, 0x3FF), TrueColour(24, 32, 0, 0xF800, 0x7E0, 0x1F),
  };
  // Every byte value in every channel, and a top byte that is not zero.
  std::vector<uint32_t> row(777);
  uint32_t state = 12345;
  for (uint32_t& p : row) {
    state = state * 1103515245u + 12345u;
    p = state;
  }
  for (uint32_t v = 0; v < 256; ++v) row[v] = v * 0x010101u;
  for (const VisualDescription& visual : visuals) {
    PixelFormat format{};
    std::string reason;
    ASSERT_TRUE(DescribePixelFormat(visual, &format, &reason)) << reason;
    const PixelConverter converter(format);
    const size_t bytes = row.size() * static_cast<size_t>(format.bytes_per_pixel);
    std::vector<uint8_t> plain(bytes + 1, 0xEE), fast(bytes + 1, 0xEE);
    ConvertRowPlain(format, row.data(), static_cast<int32_t>(row.size()), plain.data());
    converter.ConvertRow(row.data(), static_cast<int32_t>(row.size()), fast.data());
    EXPECT_EQ(plain, fast) << std::hex << visual.red_mask << " msb " << visual.msb_first;
    EXPECT_EQ(fast[bytes], 0xEE) << "wrote past the row";
  }
}

TEST(ConvertRow, UsualLayoutIsTheStraightCopy) {
  PixelFormat format{};
  std::string reason;
  ASSERT_TRUE(DescribePixelFormat(TrueColour(24, 32, 0, 0xFF0000, 0xFF00, 0xFF), &format, &reason));
  EXPECT_TRUE(PixelConverter(format).IsStraightCopy());
  ASSERT_TRUE(DescribePixelFormat(TrueColour(24, 32, 0, 0xFF, 0xFF00, 0xFF0000), &format, &reason));
  EXPECT_FALSE(PixelConverter(format).IsStraightCopy());
}

TEST(DescribePixelFormat, RefusesWhatItCannotDrawWithAReason) {
  const VisualDescription cases[] = {
      {0, 24, 32, 0, 0xFF0000, 0xFF00, 0xFF},                    // not TrueColor
      TrueColour(16, 16, 0, 0xF800, 0x7E0, 0x1F),                // 16 deep
      TrueColour(8, 8, 0, 0xE0, 0x1C, 0x3),                      // 8 deep
      TrueColour(24, 16, 0, 0xFF0000, 0xFF00, 0xFF),             // odd storage
      TrueColour(24, 32, 0, 0, 0xFF00, 0xFF),                    // empty mask
      TrueColour(24, 32, 0, 0xF0F000, 0xFF00, 0xFF),             // not one run (and overlapping)
      TrueColour(24, 32, 0, 0xFF0F00, 0x00F0, 0xF),              // not one run
      TrueColour(24, 32, 0, 0xFFFF00, 0xFF00, 0xFF),             // overlapping
      TrueColour(24, 32, 0, 0xFF000000, 0xFF00, 0xFF),           // outside the depth
      TrueColour(32, 24, 0, 0xFF0000, 0xFF00, 0xFF),             // depth wider than the pixel
  };
  for (const VisualDescription& visual : cases) {
    PixelFormat format{};
    std::string reason;
    EXPECT_FALSE(DescribePixelFormat(visual, &format, &reason))
        << visual.depth << "/" << visual.bits_per_pixel << " " << std::hex << visual.red_mask;
    EXPECT_FALSE(reason.empty());
  }
}

}  // namespace
}  // namespace mirvak
