// The edge filter through its object and its timed runner: sources, destinations, the
// kernel families on small pictures with known results, and the failure paths.
#include "filters/edge_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter_test_images.h"

namespace mirvak {
namespace {

using testing::AllZero;
using testing::ByteAt;
using testing::MakeImage;
using testing::RowBytes;

// One in-place run with the given numbers; returns Run's result.
int32_t RunInPlace(DibImage& image, int32_t family, int32_t kernel, double scale) {
  // No destination is set, so Run writes its result back into the image it was given as source.
  EdgeFilter filter;
  filter.SetKernel(family, kernel);
  filter.SetScale(scale);
  // EXPECT rather than ASSERT, because an ASSERT needs a void function. A refused source is
  // recorded as a failure and the run still goes ahead.
  EXPECT_EQ(filter.SetSource(image), 0);
  // A run keeps a sound image sound (some cases break the header on purpose first).
  const bool sound = testing::InvariantBreach(image).empty();
  const int32_t result = filter.Run();
  // An image that was already broken on entry would report the same breach again, so it is checked
  // only if it came in sound.
  if (sound) {
    EXPECT_EQ(testing::InvariantBreach(image), "");
  }
  return result;
}

// A gray picture whose columns 0..step-1 are low and the others high.
void MakeVerticalStep(DibImage& image, int32_t width, int32_t height, int32_t kind, int32_t step,
                      int32_t low, int32_t high) {
  // The value ignores row and channel, so each row is the same and a colour picture holds equal
  // blue, green and red.
  MakeImage(image, width, height, kind,
            [&](int32_t x, int32_t, int32_t) { return x < step ? low : high; });
}

TEST(EdgeFilter, StartsWithTheDefaults) {
  EdgeFilter filter;
  EXPECT_EQ(filter.source, nullptr);
  EXPECT_EQ(filter.destination, nullptr);
  EXPECT_EQ(filter.family, 0);
  EXPECT_EQ(filter.kernel, 0);
  EXPECT_EQ(filter.scale, 2.0);
}

TEST(EdgeFilter, AcceptsOnlyLoadedGrayOrColourSources) {
  DibImage gray, colour, bilevel, empty;
  ASSERT_GT(gray.Create(4, 4, kPixelGray), 0);
  ASSERT_GT(colour.Create(4, 4, kPixelColour), 0);
  ASSERT_GT(bilevel.Create(4, 4, kPixelBilevel), 0);

  EdgeFilter filter;
  EXPECT_EQ(filter.SetSource(gray), 0);
  EXPECT_EQ(filter.source, &gray);
  // A refused source returns 1 and leaves the earlier one in place, which is why gray is still
  // expected after both refusals.
  EXPECT_EQ(filter.SetSource(bilevel), 1);
  EXPECT_EQ(filter.SetSource(empty), 1);
  EXPECT_EQ(filter.source, &gray);
  EXPECT_EQ(filter.SetSource(colour), 0);
  EXPECT_EQ(filter.source, &colour);
}

TEST(EdgeFilter, RunWithoutAUsableSourceFailsAndTouchesNothing) {
  EdgeFilter nothing;
  EXPECT_EQ(nothing.Run(), 1);

  DibImage bilevel;
  ASSERT_GT(bilevel.Create(9, 4, kPixelBilevel), 0);
  bilevel.Bits()[0] = 0xA5;
  // The block pointer is kept as well as the marked byte: a run that swapped in a new block with
  // equal contents would pass a byte check alone.
  const uint8_t* block = bilevel.Block();
  EdgeFilter filter;
  EXPECT_EQ(filter.SetSource(bilevel), 1);
  EXPECT_EQ(filter.Run(), 1);
  EXPECT_EQ(bilevel.Block(), block);
  EXPECT_EQ(bilevel.Bits()[0], 0xA5);
}

TEST(EdgeFilter, RunFailsWhenTheSourceIsNoLongerGrayOrColour) {
  DibImage image;
  MakeVerticalStep(image, 8, 5, kPixelColour, 4, 0, 100);
  EdgeFilter filter;
  filter.SetKernel(kFamilyPair, 1);
  ASSERT_EQ(filter.SetSource(image), 0);
  // A 16-bit header over 24-bit rows: reading it as either kind would be wrong.
  image.Header()->biBitCount = 16;
  // The snapshot is taken after the header change, so that both RowBytes calls measure the rows
  // through the same header.
  const std::vector<uint8_t> before = RowBytes(image);
  EXPECT_EQ(filter.Run(), 1);
  EXPECT_EQ(RowBytes(image), before);
}

TEST(EdgeFilter, InPlaceRunThatCannotCreateItsOutputKeepsThePicture) {
  DibImage image;
  MakeVerticalStep(image, 8, 5, kPixelGray, 4, 0, 100);
  // A header whose size no block can have: Create refuses it.
  image.Header()->biWidth = 100000;
  // At one byte a pixel this asks for 10,000,000,000 bytes, more than a 32-bit size can hold.
  image.Header()->biHeight = 100000;
  const uint8_t* block = image.Block();
  // RowBytes would follow the enlarged header far past the real block. A gray row of 8 pixels
  // needs no padding, so 8 * 5 = 40 bytes are the whole picture.
  const std::vector<uint8_t> before(image.Bits(), image.Bits() + 8 * 5);
  EXPECT_EQ(RunInPlace(image, kFamilyPair, 1, 0.23), 1);
  // ASSERT, since the next line reads 40 bytes through the image and needs the old block to be
  // there still.
  ASSERT_EQ(image.Block(), block);
  EXPECT_EQ(std::vector<uint8_t>(image.Bits(), image.Bits() + 8 * 5), before);
}

TEST(EdgeFilter, SobelTurnsUniformPicturesBlackBorderIncluded) {
  for (const int32_t kind : {kPixelGray, kPixelColour}) {
    for (const int32_t value : {0, 1, 77, 255}) {
      DibImage image;
      MakeImage(image, 7, 5, kind, [&](int32_t, int32_t, int32_t) { return value; });
      ASSERT_EQ(RunInPlace(image, kFamilyPair, 1, 0.23), 0);
      EXPECT_EQ(image.Kind(), kind);
      EXPECT_TRUE(AllZero(image)) << "kind " << kind << " value " << value;
    }
  }
}

TEST(EdgeFilter, SobelOfAStepGives92BesideItAndCopiesTheBorder) {
  DibImage image;
  MakeVerticalStep(image, 8, 5, kPixelGray, 4, 0, 100);
  ASSERT_EQ(RunInPlace(image, kFamilyPair, 1, 0.23), 0);
  // At columns 3 and 4 the horizontal difference is (1 + 2 + 1) * 100 = 400 and the vertical one
  // is 0, so 400 * 0.23 = 92. The same numbers are expected in rows 0 and 4, which have no full
  // neighbourhood and take the values of the interior row next to them.
  const uint8_t expected[8] = {0, 0, 0, 92, 92, 0, 0, 0};
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(ByteAt(image, x, y, 0), expected[x]) << x << "," << y;
  }
}

TEST(EdgeFilter, ScaleTwoSaturatesPairSumsFrom128) {
  // Kernel 0 at the centre of a 3x3 picture: A = centre - right, B = centre - above, so
  // a centre and an above pixel of value v give |A| + |B| = v, and the border copies it.
  const struct {
    int32_t sum;
    // At scale 2, 127 gives 254, the last sum that fits a byte. 128 gives 256 and 200 gives 400,
    // and both are held at 255 instead of wrapping to 0 and 144.
    uint8_t byte;
  } cases[] = {{0, 0}, {1, 2}, {127, 254}, {128, 255}, {200, 255}};
  for (const auto& c : cases) {
    DibImage image;
    MakeImage(image, 3, 3, kPixelGray, [&](int32_t x, int32_t y, int32_t) {
      return (x == 1 && (y == 0 || y == 1)) ? c.sum : 0;
    });
    ASSERT_EQ(RunInPlace(image, kFamilyPair, 0, 2.0), 0);
    for (int32_t y = 0; y < 3; ++y) {
      // The centre is the one interior pixel of a 3x3 picture, so the eight others must all show
      // its value.
      for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(ByteAt(image, x, y, 0), c.byte) << c.sum;
    }
  }
}

TEST(EdgeFilter, KeepsTheColourChannelsApart) {
  DibImage image;
  // Blue, green, red: a step to pure red.
  MakeImage(image, 8, 5, kPixelColour,
            [](int32_t x, int32_t, int32_t ch) { return (x >= 4 && ch == 2) ? 200 : 0; });
  ASSERT_EQ(RunInPlace(image, kFamilyPair, 1, 0.23), 0);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(ByteAt(image, x, y, 0), 0);
      EXPECT_EQ(ByteAt(image, x, y, 1), 0);
      // Red gives 4 * 200 * 0.23 = 184 beside the step. A neighbour read one byte off instead of
      // one pixel off would bring red into blue or green and break the two zero checks above.
      EXPECT_EQ(ByteAt(image, x, y, 2), (x == 3 || x == 4) ? 184 : 0) << x << "," << y;
    }
  }
}

TEST(EdgeFilter, PicturesWithoutInteriorComeOutBlack) {
  const struct {
    // Each size has a side below 3, so no pixel has all eight neighbours. The pictures start at 7
    // in their first byte, so one left unfiltered would fail the check for black.
    int32_t width, height;
  } sizes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 6}, {6, 2}, {2, 2}};
  for (const auto& size : sizes) {
    for (const int32_t kind : {kPixelGray, kPixelColour}) {
      for (const int32_t kernel : {0, 1, 2, 5, 7}) {
        DibImage image;
        MakeImage(image, size.width, size.height, kind,
                  [](int32_t x, int32_t y, int32_t ch) { return 40 * x + 90 * y + ch + 7; });
        // Kernel numbers run across the families: here 0 to 2 go with the pair family, 5 with the
        // single one and 7 with the compass. A number paired with the wrong family would test the
        // failure path instead.
        const int32_t family = kernel <= 2 ? kFamilyPair : (kernel == 7 ? kFamilyCompass : kFamilySingle);
        ASSERT_EQ(RunInPlace(image, family, kernel, 2.0), 0);
        EXPECT_EQ(image.Width(), size.width);
        EXPECT_EQ(image.Height(), size.height);
        EXPECT_TRUE(AllZero(image)) << size.width << "x" << size.height << " kernel " << kernel;
      }
    }
  }
}

TEST(EdgeFilter, EightNeighbourKernelOnAnImpulse) {
  // One pixel of 10 at (3, 2): its response is 80, each of its eight neighbours' is -10.
  const struct {
    double scale;
    uint8_t centre, around;
  } cases[] = {{2.0, 160, 0}, {0.23, 18, 0}, {-2.0, 0, 20}};
  for (const auto& c : cases) {
    DibImage image;
    MakeImage(image, 7, 5, kPixelGray,
              [](int32_t x, int32_t y, int32_t) { return (x == 3 && y == 2) ? 10 : 0; });
    ASSERT_EQ(RunInPlace(image, kFamilySingle, 5, c.scale), 0);
    for (int32_t y = 0; y < 5; ++y) {
      for (int32_t x = 0; x < 7; ++x) {
        const bool centre = x == 3 && y == 2;
        // The neighbours reach rows 1 and 3, next to the border. With scale -2 they are 20 while
        // rows 0 and 4 must be 0, so this family leaves its border black where the pair family
        // copies into it.
        const bool around = !centre && x >= 2 && x <= 4 && y >= 1 && y <= 3;
        EXPECT_EQ(ByteAt(image, x, y, 0), centre ? c.centre : (around ? c.around : 0))
            << "scale " << c.scale << " at " << x << "," << y;
      }
    }
  }
}

TEST(EdgeFilter, LastSingleKernelOnAnImpulse) {
  // Kernel 6 is 1 -2 1 / -2 4 -2 / 1 -2 1: one pixel of 10 gives 40 at itself, -20
  // beside it and 10 at its corners; at scale 2: 80, 0 and 20.
  DibImage image;
  MakeImage(image, 7, 5, kPixelGray, [](int32_t x, int32_t y, int32_t) { return (x == 3 && y == 2) ? 10 : 0; });
  ASSERT_EQ(RunInPlace(image, kFamilySingle, 6, 2.0), 0);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      const int32_t dx = x > 3 ? x - 3 : 3 - x;
      const int32_t dy = y > 2 ? y - 2 : 2 - y;
      // 40 * 2 = 80 at the impulse and 10 * 2 = 20 at the corners. The pixels straight beside it
      // give -20 * 2 = -40, held at 0, and those two or more steps away see no impulse.
      const uint8_t expected = dx == 0 && dy == 0 ? 80 : (dx == 1 && dy == 1 ? 20 : 0);
      EXPECT_EQ(ByteAt(image, x, y, 0), expected) << x << "," << y;
    }
  }
}

TEST(EdgeFilter, CompassTakesTheStrongestDirectionAndLeavesTheBorder) {
  // Beside a step from 0 to 100 the best mask sees 300 on either side: 69 at 0.23.
  DibImage image;
  MakeVerticalStep(image, 8, 5, kPixelGray, 4, 0, 100);
  ASSERT_EQ(RunInPlace(image, kFamilyCompass, 7, 0.23), 0);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      // Rows 0 and 4 stay 0 even in columns 3 and 4, whereas the Sobel run on the same picture has
      // 92 there.
      const bool interior = y >= 1 && y <= 3 && x >= 1 && x <= 6;
      EXPECT_EQ(ByteAt(image, x, y, 0), (interior && (x == 3 || x == 4)) ? 69 : 0) << x << "," << y;
    }
  }
}

TEST(EdgeFilter, NegativeScalesGiveBlackPairs) {
  DibImage image;
  MakeVerticalStep(image, 8, 5, kPixelColour, 4, 0, 100);
  // A pair sums absolute values, so its 400 beside the step is never negative and a negative scale
  // takes it to -92, held at 0. The single kernels differ: there a negative response becomes
  // visible.
  ASSERT_EQ(RunInPlace(image, kFamilyPair, 1, -0.23), 0);
  EXPECT_TRUE(AllZero(image));
}

TEST(EdgeFilter, BadKernelOrFamilyNumbersLeaveABlankPicture) {
  const struct {
    // A wrong kernel number in the compass family still returns 0, while the pair and single
    // families, and family numbers outside the three, return 1.
    int32_t family, kernel, result;
  } cases[] = {
      {kFamilyCompass, 3, 0}, {kFamilyCompass, -1, 0}, {kFamilyPair, 4, 1},
      {kFamilyPair, -1, 1},   {kFamilyPair, 7, 1},     {kFamilySingle, 2, 1},
      {kFamilySingle, 7, 1},  {3, 1, 1},               {-1, 1, 1},
  };
  for (const auto& c : cases) {
    DibImage image;
    MakeImage(image, 9, 6, kPixelColour,
              [](int32_t x, int32_t y, int32_t ch) { return 31 * x + 17 * y + 50 * ch; });
    EXPECT_EQ(RunInPlace(image, c.family, c.kernel, 0.23), c.result)
        << c.family << "/" << c.kernel;
    EXPECT_EQ(image.Kind(), kPixelColour);
    EXPECT_EQ(image.Width(), 9);
    EXPECT_EQ(image.Height(), 6);
    // The picture is replaced by a black one of the same kind and size even where the result is 1.
    // A failed run therefore keeps the old pixels only if it stops before its output exists, as
    // with a refused source or a failed Create.
    EXPECT_TRUE(AllZero(image)) << c.family << "/" << c.kernel;
  }
}

TEST(EdgeFilter, DestinationGetsTheResultAndTheSourceStays) {
  DibImage source, in_place, destination;
  // A width of 13 colour pixels makes 39 bytes, so each row also carries padding, and the RowBytes
  // comparison below covers that too.
  const auto picture = [](int32_t x, int32_t y, int32_t ch) { return (x * 37 + y * y * 11 + ch * 90) % 256; };
  MakeImage(source, 13, 7, kPixelColour, picture);
  MakeImage(in_place, 13, 7, kPixelColour, picture);
  // The destination starts with another size and kind, to show that nothing of its old shape lasts
  // into the result.
  ASSERT_GT(destination.Create(3, 3, kPixelGray), 0);
  const std::vector<uint8_t> before = RowBytes(source);

  EdgeFilter filter;
  filter.SetKernel(kFamilyPair, 1);
  filter.SetScale(0.23);
  ASSERT_EQ(filter.SetSource(source), 0);
  EXPECT_EQ(filter.SetDestination(destination), 0);
  // The destination is emptied as soon as it is set, before Run. GrayConverter differs here,
  // keeping its destination loaded until the run.
  EXPECT_EQ(destination.IsLoaded(), 0);
  EXPECT_EQ(filter.destination, &destination);
  ASSERT_EQ(filter.Run(), 0);
  EXPECT_EQ(testing::InvariantBreach(destination), "");
  EXPECT_EQ(testing::InvariantBreach(source), "");

  ASSERT_EQ(RunInPlace(in_place, kFamilyPair, 1, 0.23), 0);
  EXPECT_EQ(RowBytes(source), before);
  EXPECT_EQ(destination.Kind(), kPixelColour);
  EXPECT_EQ(destination.Width(), 13);
  EXPECT_EQ(RowBytes(destination), RowBytes(in_place));
}

TEST(EdgeFilter, TheSourceAsDestinationIsEmptiedAndRunFails) {
  DibImage image;
  MakeVerticalStep(image, 8, 5, kPixelGray, 4, 0, 100);
  EdgeFilter filter;
  ASSERT_EQ(filter.SetSource(image), 0);
  // Setting the source as destination succeeds and empties it. The filter still points to that
  // image, so Run finds nothing loaded and returns 1.
  EXPECT_EQ(filter.SetDestination(image), 0);
  EXPECT_EQ(image.IsLoaded(), 0);
  EXPECT_EQ(filter.Run(), 1);
  EXPECT_EQ(testing::InvariantBreach(image), "");
}

TEST(EdgeFilter, RefusesToClearTheBlockItsSourceViews) {
  DibImage owner, view;
  MakeVerticalStep(owner, 8, 5, kPixelGray, 4, 0, 100);
  view.ViewOf(owner);
  EdgeFilter filter;
  filter.SetKernel(kFamilyPair, 1);
  filter.SetScale(0.23);
  // The source must be set before the destination, because the refusal below depends on the filter
  // knowing which block the source uses.
  ASSERT_EQ(filter.SetSource(view), 0);
  // Clearing the owner would free the block that the view still reads, so the call returns 1 and
  // the destination stays null.
  EXPECT_EQ(filter.SetDestination(owner), 1);
  EXPECT_EQ(filter.destination, nullptr);
  ASSERT_EQ(owner.IsLoaded(), 1);
  // Still in place: the view gets a block of its own, the owner keeps the picture.
  ASSERT_EQ(filter.Run(), 0);
  EXPECT_EQ(testing::InvariantBreach(view), "");
  EXPECT_EQ(testing::InvariantBreach(owner), "");
  // The view no longer borrows after the run. Its 92 at column 3 and the owner's untouched 0 and
  // 100 show that the two blocks are now separate.
  EXPECT_EQ(view.borrowed, 0);
  EXPECT_EQ(ByteAt(view, 3, 2, 0), 92);
  EXPECT_EQ(ByteAt(owner, 3, 2, 0), 0);
  EXPECT_EQ(ByteAt(owner, 4, 2, 0), 100);
}

TEST(EdgeFilter, TimedRunFiltersInPlaceAndReportsFailureAsZero) {
  DibImage image;
  MakeVerticalStep(image, 8, 5, kPixelGray, 4, 0, 100);
  // The returned value is not checked on success; the pixels decide. 92 beside the step and 0 one
  // column further left match the plain in-place run.
  RunEdgeFilterTimed(image, kFamilyPair, 1, 0.23);
  EXPECT_EQ(testing::InvariantBreach(image), "");
  EXPECT_EQ(ByteAt(image, 3, 2, 0), 92);
  EXPECT_EQ(ByteAt(image, 2, 2, 0), 0);

  DibImage failing;
  MakeVerticalStep(failing, 8, 5, kPixelGray, 4, 0, 100);
  // Kernel 4 is not a pair kernel, so the runner returns 0 and the picture comes out black.
  EXPECT_EQ(RunEdgeFilterTimed(failing, kFamilyPair, 4, 0.23), 0u);
  EXPECT_TRUE(AllZero(failing));

  DibImage bilevel;
  ASSERT_GT(bilevel.Create(16, 4, kPixelBilevel), 0);
  bilevel.Bits()[0] = 0x5A;
  // Here the source itself is refused and the marked byte survives. Both failures return 0, so a
  // caller cannot tell from the value whether the picture was kept.
  EXPECT_EQ(RunEdgeFilterTimed(bilevel, kFamilyPair, 1, 0.23), 0u);
  EXPECT_EQ(bilevel.Bits()[0], 0x5A);
}

}  // namespace
}  // namespace mirvak
