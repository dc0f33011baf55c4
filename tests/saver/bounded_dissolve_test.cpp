// The bounded dissolve against full steps: over a table of pictures, shown areas and step
// counts, what is shown after the bounded steps is bit-identical to the full steps, and
// nothing outside the first step's input area is touched. The program runs once per
// kernel level (MIRVAK_SIMD).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filters/simd_dispatch.h"
#include "image/dib_image.h"
#include "saver/bounded_dissolve.h"
#include "saver/dissolve.h"
#include "tests/support/scenery.h"

namespace mirvak {
namespace {

std::string Describe(const DrawRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

bool SameRect(const DrawRect& a, const DrawRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(DissolveInputArea, GrowsByOneExceptAnEdgeLineWhichNeedsThree) {
  struct Case {
    DrawRect target;
    DrawRect input;
  };
  // A 10 x 8 picture.
  const Case cases[] = {
      {{4, 3, 2, 2}, {3, 2, 4, 4}},  // inside: one more on every side
      {{0, 0, 3, 2}, {0, 0, 4, 3}},  // at the corner: clipped
      {{0, 2, 1, 3}, {0, 1, 3, 5}},  // column 0 alone reads columns 0 .. 2
      {{9, 7, 1, 1}, {7, 5, 3, 3}},  // the last pixel alone reads the last three of each
      {{1, 1, 1, 1}, {0, 0, 3, 3}},
      {{0, 0, 10, 8}, {0, 0, 10, 8}},
  };
  for (const Case& c : cases) {
    const DrawRect input = DissolveInputArea(c.target, 10, 8);
    EXPECT_TRUE(SameRect(input, c.input)) << Describe(c.target) << " gives " << Describe(input);
  }
}

TEST(BoundedStepArea, ClipsThenGrowsOncePerFurtherStep) {
  EXPECT_TRUE(SameRect(BoundedStepArea({-5, 2, 8, 3}, 1, 10, 8), {0, 2, 3, 3}));
  EXPECT_TRUE(SameRect(BoundedStepArea({4, 3, 2, 2}, 0, 10, 8), {4, 3, 2, 2}));
  EXPECT_TRUE(SameRect(BoundedStepArea({4, 3, 2, 2}, 3, 10, 8), {2, 1, 6, 6}));
  EXPECT_TRUE(SameRect(BoundedStepArea({4, 3, 2, 2}, 300, 10, 8), {0, 0, 10, 8}));
  EXPECT_EQ(BoundedStepArea({10, 0, 5, 5}, 4, 10, 8).width, 0);
  EXPECT_EQ(BoundedStepArea({2147483000, -2147483000, 2000, 2000}, 4, 10, 8).width, 0);
}

struct BoundedCase {
  int32_t width, height, kind;
  DrawRect shown;
  int32_t steps;
};

// Shown areas inside, at every edge and corner, one pixel wide on the picture's first and
// last lines (the area rule's exception), reaching past the picture, the whole picture,
// none of it; step counts from 1 to past the picture's size; the smallest pictures.
const BoundedCase kCases[] = {
    {41, 29, kPixelGray, {15, 10, 9, 6}, 1},
    {41, 29, kPixelGray, {15, 10, 9, 6}, 4},
    {41, 29, kPixelColour, {15, 10, 9, 6}, 7},
    {41, 29, kPixelColour, {0, 0, 5, 4}, 6},
    {41, 29, kPixelGray, {36, 25, 5, 4}, 6},
    {41, 29, kPixelColour, {0, 7, 1, 9}, 5},
    {41, 29, kPixelGray, {40, 3, 1, 20}, 5},
    {41, 29, kPixelColour, {3, 0, 30, 1}, 3},
    {41, 29, kPixelGray, {3, 28, 30, 1}, 9},
    {41, 29, kPixelColour, {40, 28, 1, 1}, 4},
    {41, 29, kPixelGray, {0, 0, 1, 1}, 2},
    {41, 29, kPixelColour, {-10, 20, 30, 40}, 5},
    {41, 29, kPixelGray, {0, 0, 41, 29}, 3},
    {41, 29, kPixelColour, {20, 14, 2, 2}, 40},
    {41, 29, kPixelGray, {50, 10, 5, 5}, 3},
    {3, 3, kPixelColour, {1, 1, 1, 1}, 3},
    {5, 3, kPixelGray, {0, 1, 1, 1}, 2},
    {2, 7, kPixelGray, {0, 2, 1, 1}, 2},
    {203, 131, kPixelColour, {70, 40, 64, 48}, 30},
};

TEST(BoundedDissolve, ShowsWhatFullStepsShow) {
  SCOPED_TRACE(ActiveEdgeKernels().name);
  for (const BoundedCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " kind " << c.kind
                                      << " shown " << Describe(c.shown) << " steps " << c.steps);
    DibImage full, bounded;
    ASSERT_EQ(testing::MakeScenery(full, c.width, c.height, c.kind), 0);
    testing::PaintNoise(full, static_cast<uint32_t>(c.width * 7 + c.steps));
    ASSERT_EQ(bounded.CopyFrom(full), 1);
    DibImage original;
    ASSERT_EQ(original.CopyFrom(full), 1);

    BoundedDissolve dissolve;
    for (int32_t left = c.steps; left >= 1; --left) {
      ASSERT_EQ(DissolveStep(full), 0);
      ASSERT_EQ(dissolve.Step(bounded, c.shown, left), 0);
    }
    ASSERT_EQ(bounded.Width(), c.width);
    ASSERT_EQ(bounded.Kind(), c.kind);
    const int32_t channels = c.kind == kPixelColour ? 3 : 1;
    const DrawRect shown = BoundedStepArea(c.shown, 1, c.width, c.height);
    bool lit = shown.width == 0;  // a comparison of black with black would prove nothing
    for (int32_t y = shown.y; y < shown.y + shown.height; ++y) {
      const ptrdiff_t offset = static_cast<ptrdiff_t>(y) * full.Stride() + shown.x * channels;
      for (int32_t i = 0; i < shown.width * channels; ++i) lit = lit || full.Bits()[offset + i] != 0;
      ASSERT_EQ(std::memcmp(full.Bits() + offset, bounded.Bits() + offset,
                            static_cast<size_t>(shown.width * channels)), 0)
          << "stored row " << y;
    }
    EXPECT_TRUE(lit || c.width < 5 || c.height < 5);  // tiny pictures go dark at once
    // Outside the first step's input area the picture is as it was restored.
    if (c.width >= 3 && c.height >= 3) {
      const DrawRect first = shown.width == 0
          ? DrawRect{}
          : DissolveInputArea(BoundedStepArea(c.shown, c.steps, c.width, c.height), c.width,
                              c.height);
      for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
          const bool inside = x >= first.x && x < first.x + first.width && y >= first.y &&
                              y < first.y + first.height;
          if (inside) continue;
          const ptrdiff_t offset = static_cast<ptrdiff_t>(y) * full.Stride() + x * channels;
          ASSERT_EQ(std::memcmp(original.Bits() + offset, bounded.Bits() + offset,
                                static_cast<size_t>(channels)), 0)
              << "pixel " << x << "," << y;
        }
      }
    }
  }
}

TEST(BoundedDissolve, LeavesThePictureAViewSharesAlone) {
  DibImage source, view;
  ASSERT_EQ(testing::MakeScenery(source, 40, 30, kPixelColour), 0);
  DibImage before;
  ASSERT_EQ(before.CopyFrom(source), 1);
  view.ViewOf(source);
  BoundedDissolve dissolve;
  ASSERT_EQ(dissolve.Step(view, {10, 10, 5, 5}, 2), 0);
  EXPECT_NE(view.Block(), source.Block());
  EXPECT_EQ(view.borrowed, 0);
  EXPECT_EQ(std::memcmp(source.Block(), before.Block(), static_cast<size_t>(source.BlockSize())), 0);
}

TEST(BoundedDissolve, RefusesWhatTheFullStepRefuses) {
  BoundedDissolve dissolve;
  DibImage empty, bilevel;
  EXPECT_EQ(dissolve.Step(empty, {0, 0, 5, 5}, 3), 1);
  ASSERT_GT(bilevel.Create(16, 16, kPixelBilevel), 0);
  EXPECT_EQ(dissolve.Step(bilevel, {0, 0, 5, 5}, 3), 1);
}

}  // namespace
}  // namespace mirvak
