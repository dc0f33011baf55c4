// The built-in sample is the picture tools/make_sample has always written as Sample.bmp.
#include "saver/sample_picture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mirvak {
namespace {

// FNV-1a, 64 bits.
uint64_t Fingerprint(const uint8_t* bytes, int64_t size) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (int64_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3u;
  }
  return hash;
}

// Blue, green, red of the picture's pixel (x, y), y counted from the top line.
void ExpectPixel(const DibImage& image, int32_t x, int32_t y, int blue, int green, int red) {
  const uint8_t* p = image.Bits() + static_cast<int64_t>(image.Height() - 1 - y) * image.Stride() + 3 * x;
  EXPECT_EQ(p[0], blue) << x << ", " << y;
  EXPECT_EQ(p[1], green) << x << ", " << y;
  EXPECT_EQ(p[2], red) << x << ", " << y;
}

TEST(SamplePicture, IsTheShippedSampleBmpByteForByte) {
  DibImage image;
  ASSERT_EQ(DrawSamplePicture(&image), 921640);  // 40 + 1920 x 480
  EXPECT_EQ(image.Width(), 640);
  EXPECT_EQ(image.Height(), 480);
  EXPECT_EQ(image.Kind(), kPixelColour);
  EXPECT_EQ(image.Stride(), 1920);
  // The bytes after the 14-byte file header of the Sample.bmp that make_sample wrote
  // before the drawing moved here.
  EXPECT_EQ(Fingerprint(image.Block(), image.BlockSize()), 0x7865a96a7bd59142u);
  ExpectPixel(image, 0, 0, 30, 30, 30);        // the stripes along the top
  ExpectPixel(image, 639, 479, 40, 200, 250);  // the checker strip along the bottom
  ExpectPixel(image, 192, 216, 213, 52, 193);  // inside the rings
  ExpectPixel(image, 448, 144, 34, 106, 255);  // the red disc
  ExpectPixel(image, 320, 470, 135, 66, 12);
}

TEST(SamplePicture, ReplacesAPictureAndKeepsItWhenNoBlockCanBeMade) {
  DibImage image;
  ASSERT_GT(image.Create(3, 2, kPixelGray), 0);
  const uint8_t* const old_block = image.Block();
  EXPECT_EQ(DrawSamplePictureSized(&image, 0, 10), 0);
  EXPECT_EQ(DrawSamplePictureSized(&image, 70000, 70000), 0);  // beyond a 32-bit block
  EXPECT_EQ(image.Block(), old_block);
  EXPECT_EQ(image.Kind(), kPixelGray);
  ASSERT_EQ(DrawSamplePictureSized(&image, 7, 5), 40 + 24 * 5);
  EXPECT_EQ(image.Kind(), kPixelColour);
  EXPECT_EQ(image.Width(), 7);
}

}  // namespace
}  // namespace mirvak
