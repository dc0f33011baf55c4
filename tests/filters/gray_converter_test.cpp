// The gray converter: the weights, the refusals, in place and into a destination.
#include "filters/gray_converter.h"

#include <gtest/gtest.h>

#include <vector>

#include "filter_test_images.h"

namespace mirvak {
namespace {

using testing::ByteAt;
using testing::MakeImage;
using testing::RowBytes;

TEST(GrayConverter, WeighsBlueGreenAndRed) {
  const struct {
    uint8_t blue, green, red, gray;
  } cases[] = {{255, 255, 255, 255}, {0, 0, 255, 76}, {0, 255, 0, 149},  {255, 0, 0, 29},
               {0, 0, 0, 0},         {1, 1, 1, 1},    {10, 20, 30, 21},  {200, 100, 50, 96},
               {128, 128, 128, 128}};
  // One pixel per case, in a row that is not a multiple of four bytes wide.
  const int32_t count = static_cast<int32_t>(sizeof(cases) / sizeof(cases[0]));
  DibImage image;
  MakeImage(image, count, 2, kPixelColour, [&](int32_t x, int32_t, int32_t ch) {
    return ch == 0 ? cases[x].blue : (ch == 1 ? cases[x].green : cases[x].red);
  });
  GrayConverter converter;
  ASSERT_EQ(converter.SetSource(image), 0);
  ASSERT_EQ(converter.Run(), 0);
  EXPECT_EQ(testing::InvariantBreach(image), "");
  EXPECT_EQ(image.Kind(), kPixelGray);
  EXPECT_EQ(image.IsGray8(), 1);
  EXPECT_EQ(image.Width(), count);
  EXPECT_EQ(image.Height(), 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < count; ++x) EXPECT_EQ(ByteAt(image, x, y, 0), cases[x].gray) << x;
  }
  // The padding of the new rows is 0.
  EXPECT_EQ(image.Bits()[count], 0);
}

TEST(GrayConverter, RefusesAnythingButColourAndRunTouchesNothing) {
  DibImage gray, bilevel, empty;
  MakeImage(gray, 5, 3, kPixelGray, [](int32_t x, int32_t, int32_t) { return 10 * x; });
  ASSERT_GT(bilevel.Create(5, 3, kPixelBilevel), 0);
  for (DibImage* image : {&gray, &bilevel, &empty}) {
    const std::vector<uint8_t> before = image->IsLoaded() ? RowBytes(*image) : std::vector<uint8_t>();
    const uint8_t* block = image->Block();
    GrayConverter converter;
    EXPECT_EQ(converter.SetSource(*image), 1);
    EXPECT_EQ(converter.source, nullptr);
    EXPECT_EQ(converter.Run(), 1);
    EXPECT_EQ(RunGrayTimed(*image), 0u);
    EXPECT_EQ(image->Block(), block);
    if (image->IsLoaded()) {
      EXPECT_EQ(RowBytes(*image), before);
    }
  }
}

TEST(GrayConverter, InPlaceRunThatCannotCreateItsOutputKeepsThePicture) {
  DibImage image;
  MakeImage(image, 4, 2, kPixelColour, [](int32_t x, int32_t, int32_t ch) { return 60 * x + ch; });
  // A header whose size no block can have: Create refuses it.
  image.Header()->biWidth = 100000;
  image.Header()->biHeight = 100000;
  const uint8_t* block = image.Block();
  EXPECT_EQ(RunGrayTimed(image), 0u);
  ASSERT_EQ(image.Block(), block);
  EXPECT_EQ(image.Kind(), kPixelColour);
  EXPECT_EQ(image.Bits()[3], 60);
}

TEST(GrayConverter, DestinationGetsTheResultAndTheSourceStays) {
  DibImage source, destination;
  MakeImage(source, 7, 3, kPixelColour, [](int32_t x, int32_t y, int32_t ch) { return 30 * x + 7 * y + ch; });
  ASSERT_GT(destination.Create(2, 2, kPixelColour), 0);
  const std::vector<uint8_t> before = RowBytes(source);
  GrayConverter converter;
  ASSERT_EQ(converter.SetSource(source), 0);
  EXPECT_EQ(converter.SetDestination(destination), 0);
  EXPECT_EQ(destination.IsLoaded(), 1);  // not cleared until the run
  ASSERT_EQ(converter.Run(), 0);
  EXPECT_EQ(testing::InvariantBreach(destination), "");
  EXPECT_EQ(RowBytes(source), before);
  ASSERT_EQ(destination.Kind(), kPixelGray);
  EXPECT_EQ(destination.Width(), 7);
  // (30x + 7y) * 114 + (30x + 7y + 1) * 587 + (30x + 7y + 2) * 299, over 1000.
  for (int32_t x = 0; x < 7; ++x) {
    const int32_t v = 30 * x + 7;
    EXPECT_EQ(ByteAt(destination, x, 1, 0), (v * 114 + (v + 1) * 587 + (v + 2) * 299) / 1000);
  }
}

TEST(GrayConverter, ADestinationSharingTheSourceBlockReadsACopy) {
  // The source as its own destination, and a view's owner as the view's destination:
  // both would read a freed block; both give what the in-place run gives.
  DibImage expected;
  const auto picture = [](int32_t x, int32_t y, int32_t ch) { return (50 * x + 20 * y + 70 * ch) % 256; };
  MakeImage(expected, 9, 4, kPixelColour, picture);
  RunGrayTimed(expected);
  ASSERT_EQ(expected.Kind(), kPixelGray);

  DibImage itself;
  MakeImage(itself, 9, 4, kPixelColour, picture);
  GrayConverter first;
  ASSERT_EQ(first.SetSource(itself), 0);
  first.SetDestination(itself);
  ASSERT_EQ(first.Run(), 0);
  EXPECT_EQ(testing::InvariantBreach(itself), "");
  EXPECT_EQ(RowBytes(itself), RowBytes(expected));

  DibImage owner, view;
  MakeImage(owner, 9, 4, kPixelColour, picture);
  view.ViewOf(owner);
  GrayConverter second;
  ASSERT_EQ(second.SetSource(view), 0);
  second.SetDestination(owner);
  ASSERT_EQ(second.Run(), 0);
  EXPECT_EQ(testing::InvariantBreach(owner), "");
  EXPECT_EQ(RowBytes(owner), RowBytes(expected));
}

}  // namespace
}  // namespace mirvak
