// The built-in sample is the picture tools/make_sample has always written as Sample.bmp.
#include "saver/sample_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "tests/support/bmp_builder.h"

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

// The default "FilePath" names Sample.bmp in the current folder, which a fresh install
// does not have: then, and only then, the built-in sample stands in for it.
TEST(SamplePicture, StandsInOnlyForTheDefaultPathWhenNoSuchFileOpens) {
  const std::vector<uint8_t> small = testing::BuildBmp([] {
    testing::BmpFile f;
    f.width = 7;
    f.height = 5;
    f.rows.assign(24 * 5, 0x42);
    return f;
  }());
  const std::vector<uint8_t> not_a_picture = {'B', 'M', 'x', 'y', 'z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    const char* path;
    const std::vector<uint8_t>* sample_bmp;  // what Sample.bmp holds; none: no such file
    int32_t result;                          // 921640: the built-in sample
  };
  const Case cases[] = {
      {"no Sample.bmp", "Sample.bmp", nullptr, 921640},
      {"a Sample.bmp of the user's", "Sample.bmp", &small, 40 + 24 * 5},
      {"a Sample.bmp that is no picture", "Sample.bmp", &not_a_picture, 0},
      {"another missing file", "no_such_picture.bmp", nullptr, 0},
      {"the default name in another case", "sample.BMP", nullptr, 0},
      {"the default name in a folder", "./Sample.bmp", nullptr, 0},
      {"an empty path", "", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("Sample.bmp");
    if (c.sample_bmp != nullptr) {
      ASSERT_TRUE(testing::WriteFileBytes("Sample.bmp", *c.sample_bmp));
    }
    DibImage image;
    ASSERT_GT(image.Create(3, 2, kPixelGray), 0);
    const uint8_t* const old_block = image.Block();
    EXPECT_EQ(LoadPictureOrSample(&image, c.path), c.result);
    if (c.result == 0) {
      EXPECT_EQ(image.Block(), old_block);
    } else if (c.result == 921640) {
      EXPECT_EQ(Fingerprint(image.Block(), image.BlockSize()), 0x7865a96a7bd59142u);
    } else {
      EXPECT_EQ(image.Width(), 7);
    }
  }
  std::remove("Sample.bmp");
  DibImage image;
  EXPECT_EQ(LoadPictureOrSample(&image, nullptr), 0);
  EXPECT_EQ(image.IsLoaded(), 0);
}

}  // namespace
}  // namespace mirvak
