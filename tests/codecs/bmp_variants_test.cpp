// Our reader of the BMP variants the BMP reader leaves alone, on small files built here:
// bit fields at 16 and 32 bits (with alpha composited over black), the V4 header, RLE4
// with its commands, and cut files. Both platforms read these through the same code.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/dib_image.h"
#include "image/picture_open.h"
#include "image/picture_pack.h"
#include "tests/image/picture_fixtures.h"

namespace mirvak {
namespace {

using testing::FixtureRgb;
using testing::PixelAt;

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A BMP of the header size, pixel size and compression, with the masks (in the header
// from V4 on, after a 40-byte one otherwise), the colour table and the pixel bytes.
std::vector<uint8_t> Bmp(uint32_t info_size, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                         const std::vector<uint32_t>& masks, const std::vector<uint32_t>& table,
                         const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> info;
  Put32(info, info_size);
  Put32(info, static_cast<uint32_t>(width));
  Put32(info, static_cast<uint32_t>(height));
  Put16(info, 1);
  Put16(info, bits);
  Put32(info, compression);
  Put32(info, static_cast<uint32_t>(pixels.size()));
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, static_cast<uint32_t>(table.size()));
  Put32(info, 0);
  for (uint32_t m : masks) Put32(info, m);
  while (info.size() < info_size + (info_size == 40 ? 4 * masks.size() : 0)) info.push_back(0);
  for (uint32_t c : table) Put32(info, c);
  std::vector<uint8_t> file = {'B', 'M'};
  const auto offset = static_cast<uint32_t>(14 + info.size());
  Put32(file, offset + static_cast<uint32_t>(pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

PictureOpenStatus Open(const std::vector<uint8_t>& bytes, DibImage& image, PictureOpenReport& report) {
  return OpenPictureBytes(bytes.data(), static_cast<int64_t>(bytes.size()), &image, &report);
}

void ExpectPixel(const DibImage& image, int32_t x, int32_t y, FixtureRgb want) {
  const FixtureRgb got = PixelAt(image, x, y);
  EXPECT_EQ(got.red, want.red) << x << "," << y;
  EXPECT_EQ(got.green, want.green) << x << "," << y;
  EXPECT_EQ(got.blue, want.blue) << x << "," << y;
}

TEST(BmpVariants, SixteenBitFieldsScaleEachChannelToEightBits) {
  // 5-6-5, 3 x 2, bottom row first, rows padded to 8 bytes.
  std::vector<uint8_t> pixels;
  for (uint32_t v : {0xF800u, 0x07E0u, 0x001Fu}) Put16(pixels, v);  // bottom: red, green, blue
  Put16(pixels, 0);
  for (uint32_t v : {0xFFFFu, 0x0000u, 0x8410u}) Put16(pixels, v);  // top: white, black, half gray
  Put16(pixels, 0);
  DibImage image;
  PictureOpenReport report;
  ASSERT_EQ(Open(Bmp(40, 3, 2, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, pixels), image, report), PictureOpenStatus::kOpened)
      << report.reason;
  ASSERT_EQ(image.Width(), 3);
  ASSERT_EQ(image.Height(), 2);
  ExpectPixel(image, 0, 1, {255, 0, 0});
  ExpectPixel(image, 1, 1, {0, 255, 0});
  ExpectPixel(image, 2, 1, {0, 0, 255});
  ExpectPixel(image, 0, 0, {255, 255, 255});
  ExpectPixel(image, 1, 0, {0, 0, 0});
  // 16 of 31 and 32 of 63, rounded: (16 * 255 + 15) / 31, (32 * 255 + 31) / 63.
  ExpectPixel(image, 2, 0, {132, 130, 132});
}

TEST(BmpVariants, AlphaOfAV4HeaderIsCompositedOverBlackAndTopDownRowsStayUpright) {
  std::vector<uint8_t> pixels;
  Put32(pixels, 0x80FF8040u);  // alpha 128 over red 255, green 128, blue 64
  Put32(pixels, 0xFF0000FFu);  // opaque blue
  DibImage image;
  PictureOpenReport report;
  // Top-down (negative height): the first stored row is the top line.
  ASSERT_EQ(Open(Bmp(108, 1, -2, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {}, pixels), image, report),
            PictureOpenStatus::kOpened)
      << report.reason;
  ASSERT_EQ(image.Height(), 2);
  ExpectPixel(image, 0, 0, {OverBlack(255, 128), OverBlack(128, 128), OverBlack(64, 128)});
  ExpectPixel(image, 0, 1, {0, 0, 255});
}

TEST(BmpVariants, Rle4RunsLiteralsEndsOfLineAndUnreachedPixels) {
  // 4 x 2. Bottom line: a run of four alternating indices 1, 2; end of line. Top line:
  // three literal indices 3, 1, 0 (padded to a word); end of picture before its fourth.
  const std::vector<uint8_t> pixels = {4, 0x12, 0, 0, 0, 3, 0x31, 0x00, 0, 1};
  const std::vector<uint32_t> table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  DibImage image;
  PictureOpenReport report;
  ASSERT_EQ(Open(Bmp(40, 4, 2, 4, 2, {}, table, pixels), image, report), PictureOpenStatus::kOpened) << report.reason;
  ExpectPixel(image, 0, 1, {255, 0, 0});
  ExpectPixel(image, 1, 1, {0, 255, 0});
  ExpectPixel(image, 2, 1, {255, 0, 0});
  ExpectPixel(image, 3, 1, {0, 255, 0});
  ExpectPixel(image, 0, 0, {0, 0, 255});
  ExpectPixel(image, 1, 0, {255, 0, 0});
  ExpectPixel(image, 2, 0, {0, 0, 0});
  ExpectPixel(image, 3, 0, {0, 0, 0});
}

TEST(BmpVariants, CutAndInconsistentFilesAreRefused) {
  std::vector<uint8_t> pixels(16, 0x55);
  const std::vector<uint8_t> whole = Bmp(40, 3, 2, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, pixels);
  const std::vector<uint8_t> rle = Bmp(40, 4, 2, 4, 2, {}, {0, 0xFFFFFF}, {4, 0x01, 0, 0});  // no end
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"16-bit, last row short", std::vector<uint8_t>(whole.begin(), whole.end() - 1), "cut off"},
      {"masks cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 60), "cut off"},
      {"RLE without its end", rle, "cut off"},
      {"RLE4 at 32 bits", Bmp(40, 4, 2, 32, 2, {}, {}, {0, 1}), "RLE4 needs 4 bits"},
      {"bit fields at 8 bits", Bmp(40, 4, 2, 8, 3, {1, 2, 4}, {}, {0, 1}), "bit fields need 16 or 32 bits"},
      {"top-down RLE8", Bmp(40, 4, -2, 8, 1, {}, {0, 0xFFFFFF}, {4, 0x01, 0, 0, 4, 0x01, 0, 1}),
       "a compressed BMP cannot be top-down"},
  };
  for (const Case& c : cases) {
    DibImage image;
    PictureOpenReport report;
    EXPECT_EQ(Open(c.bytes, image, report), PictureOpenStatus::kRefused) << c.name;
    EXPECT_NE(std::string(report.reason).find(c.reason), std::string::npos) << c.name << ": " << report.reason;
    EXPECT_EQ(image.IsLoaded(), 0) << c.name;
  }
}

}  // namespace
}  // namespace mirvak
