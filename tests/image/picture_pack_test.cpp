// The orientation map and the packing of decoded rows: the fast row walk against the
// pixel-by-pixel definition for every orientation and layout, and the map itself on
// stated cases.
#include "image/picture_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mirvak {
namespace {

TEST(UprightPosition, MapsTheCornersOfA3x2Picture) {
  // Stored 3 x 2; where stored (0, 0) and (2, 0) land in the upright picture.
  struct Case {
    int32_t orientation;
    int32_t x0, y0, x2, y2;
  };
  const Case cases[] = {
      {1, 0, 0, 2, 0}, {2, 2, 0, 0, 0}, {3, 2, 1, 0, 1}, {4, 0, 1, 2, 1},
      // Quarter turns: the upright picture is 2 x 3.
      {5, 0, 0, 0, 2}, {6, 1, 0, 1, 2}, {7, 1, 2, 1, 0}, {8, 0, 2, 0, 0},
      {9, 0, 0, 2, 0},  // unknown: as stored
  };
  for (const Case& c : cases) {
    int32_t x = -1;
    int32_t y = -1;
    UprightPosition(0, 0, 3, 2, c.orientation, x, y);
    EXPECT_EQ(x, c.x0) << c.orientation;
    EXPECT_EQ(y, c.y0) << c.orientation;
    UprightPosition(2, 0, 3, 2, c.orientation, x, y);
    EXPECT_EQ(x, c.x2) << c.orientation;
    EXPECT_EQ(y, c.y2) << c.orientation;
  }
  int32_t w = 0;
  int32_t h = 0;
  OrientedSize(3, 2, 6, w, h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
}

TEST(OverBlack, RoundsToNearest) {
  EXPECT_EQ(OverBlack(255, 255), 255);
  EXPECT_EQ(OverBlack(255, 0), 0);
  EXPECT_EQ(OverBlack(255, 128), 128);
  EXPECT_EQ(OverBlack(100, 128), 50);  // 50.196
  EXPECT_EQ(OverBlack(3, 127), 1);     // 1.494
  EXPECT_EQ(OverBlack(1, 128), 1);     // 0.502
}

class PackDecodedRowsSizes : public ::testing::TestWithParam<int32_t> {};

// Widths below, at and beyond the five-pixel steps of the fast swap, and its tail.
INSTANTIATE_TEST_SUITE_P(Widths, PackDecodedRowsSizes, ::testing::Values(1, 5, 6, 7, 11, 37, 64));

TEST_P(PackDecodedRowsSizes, MatchTheReferenceForEveryOrientationAndLayout) {
  const int32_t w = GetParam();
  const int32_t h = 5;
  const DecodedLayout layouts[] = {DecodedLayout::kRgb, DecodedLayout::kRgba, DecodedLayout::kBgr,
                                   DecodedLayout::kBgra, DecodedLayout::kGray};
  for (const DecodedLayout layout : layouts) {
    const int32_t bytes = DecodedPixelBytes(layout);
    const int64_t stride = w * bytes + 5;  // rows with a gap after them
    std::vector<uint8_t> rows(static_cast<size_t>(stride * h));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + 11);
    for (int32_t orientation = 1; orientation <= 8; ++orientation) {
      for (const int32_t kind : {kPixelGray, kPixelColour}) {
        DibImage fast;
        DibImage reference;
        ASSERT_NE(CreateUprightImage(fast, w, h, orientation, kind), 0);
        ASSERT_NE(CreateUprightImage(reference, w, h, orientation, kind), 0);
        std::memset(fast.Bits(), 0xCD, static_cast<size_t>(fast.Stride()) * fast.Height());
        std::memset(reference.Bits(), 0xCD, static_cast<size_t>(reference.Stride()) * reference.Height());
        // In two bands, as WIC delivers them.
        PackDecodedRows(rows.data(), stride, 0, 2, w, h, layout, orientation, fast);
        PackDecodedRows(rows.data() + 2 * stride, stride, 2, 3, w, h, layout, orientation, fast);
        PackDecodedRowsReference(rows.data(), stride, 0, h, w, h, layout, orientation, reference);
        ASSERT_EQ(fast.BlockSize(), reference.BlockSize());
        // Every pixel byte written: the reference's rows hold no 0xCD left over.
        EXPECT_EQ(std::memcmp(fast.Block(), reference.Block(), static_cast<size_t>(fast.BlockSize())), 0)
            << "layout " << static_cast<int>(layout) << " orientation " << orientation << " kind " << kind;
      }
    }
  }
}

TEST(PackDecodedRows, WritesBlueGreenRedBottomUp) {
  // One RGBA row over one RGB row, as stored: 2 x 2.
  const uint8_t rgb_rows[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  DibImage image;
  ASSERT_NE(CreateUprightImage(image, 2, 2, 1, kPixelColour), 0);
  PackDecodedRows(rgb_rows, 6, 0, 2, 2, 2, DecodedLayout::kRgb, 1, image);
  // The top line (10, 20, 30) is the last stored row.
  const uint8_t* top = image.Bits() + image.Stride();
  EXPECT_EQ(top[0], 30);
  EXPECT_EQ(top[1], 20);
  EXPECT_EQ(top[2], 10);
  EXPECT_EQ(image.Bits()[3], 120);
  // Row padding stays 0.
  EXPECT_EQ(image.Bits()[6], 0);
  EXPECT_EQ(image.Bits()[7], 0);
}

}  // namespace
}  // namespace mirvak
