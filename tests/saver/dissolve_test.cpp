// The dissolve step: its filter, its interval and what it reports.
#include "saver/dissolve.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mirvak {
namespace {

TEST(Dissolve, SobelAtPointTwoThreeEveryFiftyMilliseconds) {
  EXPECT_EQ(kDissolveFamily, 0);
  EXPECT_EQ(kDissolveKernel, 1);
  uint64_t bits = 0;
  std::memcpy(&bits, &kDissolveScale, sizeof bits);
  EXPECT_EQ(bits, 0x3FCD70A3D70A3D71u);
  EXPECT_EQ(kDissolveIntervalMs, 50u);
}

// A colour picture, dark left of column 4 and 100 from there on, in every channel.
TEST(Dissolve, StepReplacesThePictureByItsScaledSobelResponse) {
  DibImage image;
  ASSERT_GT(image.Create(8, 5, kPixelColour), 0);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      std::memset(image.Bits() + y * image.Stride() + 3 * x, x < 4 ? 0 : 100, 3);
    }
  }
  ASSERT_TRUE(DissolveStep(image));
  const uint8_t* row = image.Bits() + 2 * image.Stride();
  // |Sobel X| = 4 x 100 beside the step, times 0.23; nothing farther away.
  EXPECT_EQ(row[3 * 2], 0);
  EXPECT_EQ(row[3 * 3], 92);
  EXPECT_EQ(row[3 * 4 + 1], 92);
  EXPECT_EQ(row[3 * 5 + 2], 0);
}

TEST(Dissolve, StepFailsOnAnEmptyOrTwoLevelPicture) {
  DibImage empty;
  EXPECT_FALSE(DissolveStep(empty));
  EXPECT_EQ(empty.IsLoaded(), 0);

  DibImage bilevel;
  ASSERT_GT(bilevel.Create(16, 4, kPixelBilevel), 0);
  bilevel.Bits()[0] = 0x5A;
  EXPECT_FALSE(DissolveStep(bilevel));
  EXPECT_EQ(bilevel.Bits()[0], 0x5A);
}

}  // namespace
}  // namespace mirvak
