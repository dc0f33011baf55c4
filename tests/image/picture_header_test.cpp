// The signature and header sniffing, on hand-built headers: sizes, gray, EXIF
// orientation, and cut or malformed headers refused without reading past them.
#include "image/picture_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mirvak {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (const int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

std::vector<uint8_t> PngHeader(uint32_t w, uint32_t h, int colour_type) {
  std::vector<uint8_t> out = Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  for (const uint32_t v : {w, h}) Append(out, Bytes({int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)}));
  Append(out, Bytes({8, colour_type, 0, 0, 0, 0, 0, 0, 0}));
  return out;
}

// SOI, an optional Exif APP1 with an orientation, then a baseline frame header.
std::vector<uint8_t> JpegHeader(int w, int h, int components, int orientation) {
  std::vector<uint8_t> out = Bytes({0xFF, 0xD8});
  if (orientation != 0) {
    Append(out, Bytes({0xFF, 0xE1, 0, 2 + 6 + 8 + 2 + 12 + 4, 'E', 'x', 'i', 'f', 0, 0,
                       'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                       0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0}));
  }
  Append(out, Bytes({0xFF, 0xC0, 0, 8 + 3 * components, 8, h >> 8, h & 255, w >> 8, w & 255, components}));
  for (int i = 0; i < components; ++i) Append(out, Bytes({i + 1, 0x11, 0}));
  return out;
}

TEST(ReadPictureHeader, ReadsSizesGrayAndOrientation) {
  PictureHeader header;
  std::vector<uint8_t> png = PngHeader(4000, 3000, 2);
  ASSERT_TRUE(ReadPictureHeader(png.data(), png.size(), header));
  EXPECT_EQ(header.format, PictureFormat::kPng);
  EXPECT_EQ(header.width, 4000);
  EXPECT_EQ(header.height, 3000);
  EXPECT_FALSE(header.gray);
  png = PngHeader(7, 5, 4);
  ASSERT_TRUE(ReadPictureHeader(png.data(), png.size(), header));
  EXPECT_TRUE(header.gray);

  std::vector<uint8_t> jpeg = JpegHeader(6000, 4000, 3, 6);
  ASSERT_TRUE(ReadPictureHeader(jpeg.data(), jpeg.size(), header));
  EXPECT_EQ(header.format, PictureFormat::kJpeg);
  EXPECT_EQ(header.width, 6000);
  EXPECT_EQ(header.height, 4000);
  EXPECT_EQ(header.orientation, 6);
  EXPECT_FALSE(header.gray);
  jpeg = JpegHeader(9, 8, 1, 0);
  ASSERT_TRUE(ReadPictureHeader(jpeg.data(), jpeg.size(), header));
  EXPECT_EQ(header.orientation, 1);
  EXPECT_TRUE(header.gray);
  jpeg = JpegHeader(9, 8, 3, 9);  // out of range: as stored
  ASSERT_TRUE(ReadPictureHeader(jpeg.data(), jpeg.size(), header));
  EXPECT_EQ(header.orientation, 1);

  // A GIF is its first frame: a 24 x 16 screen with a two-colour table, a graphic
  // control block, then a 7 x 5 frame, whose size is the picture's.
  const std::vector<uint8_t> gif = Bytes({'G', 'I', 'F', '8', '9', 'a', 0x18, 0, 0x10, 0, 0x80, 0, 0,
                                          0, 0, 0, 255, 255, 255,
                                          0x21, 0xF9, 4, 1, 0, 0, 0, 0,
                                          0x2C, 0, 0, 0, 0, 7, 0, 5, 0, 0});
  ASSERT_TRUE(ReadPictureHeader(gif.data(), gif.size(), header));
  EXPECT_EQ(header.format, PictureFormat::kGif);
  EXPECT_EQ(header.width, 7);
  EXPECT_EQ(header.height, 5);
  EXPECT_FALSE(GifFrameLacksColourTable(gif.data(), gif.size()));
  // Cut before its frame: no size.
  EXPECT_FALSE(ReadPictureHeader(gif.data(), 27, header));
  // Without the global table (and its three bytes), the frame has no table at all.
  std::vector<uint8_t> bare(gif.begin(), gif.begin() + 13);
  bare[10] = 0;
  bare.insert(bare.end(), gif.begin() + 19, gif.end());
  EXPECT_TRUE(GifFrameLacksColourTable(bare.data(), bare.size()));
  ASSERT_TRUE(ReadPictureHeader(bare.data(), bare.size(), header));
  EXPECT_EQ(header.width, 7);

  // Big-endian TIFF, IFD0 at 8 with width (SHORT) 300, length (LONG) 70000, gray.
  const std::vector<uint8_t> tiff = Bytes({'M', 'M', 0, 42, 0, 0, 0, 8, 0, 3,
                                           1, 0, 0, 3, 0, 0, 0, 1, 1, 44, 0, 0,
                                           1, 1, 0, 4, 0, 0, 0, 1, 0, 1, 0x11, 0x70,
                                           1, 6, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(ReadPictureHeader(tiff.data(), tiff.size(), header));
  EXPECT_EQ(header.format, PictureFormat::kTiff);
  EXPECT_EQ(header.width, 300);
  EXPECT_EQ(header.height, 70000);
  EXPECT_TRUE(header.gray);

  // A BMP with a 124-byte header and a top-down height.
  std::vector<uint8_t> bmp(14 + 124, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 124;
  bmp[18] = 7;
  const int32_t minus_five = -5;
  std::memcpy(&bmp[22], &minus_five, 4);
  ASSERT_TRUE(ReadPictureHeader(bmp.data(), bmp.size(), header));
  EXPECT_EQ(header.format, PictureFormat::kBmp);
  EXPECT_EQ(header.width, 7);
  EXPECT_EQ(header.height, 5);
}

TEST(ReadPictureHeader, RefusesCutAndMalformedHeaders) {
  PictureHeader header;
  const std::vector<uint8_t> png = PngHeader(10, 10, 2);
  // Every prefix of a PNG header that lacks its size is refused, as PNG.
  for (size_t n = 8; n < 24; ++n) {
    EXPECT_FALSE(ReadPictureHeader(png.data(), n, header)) << n;
    EXPECT_EQ(header.format, PictureFormat::kPng);
  }
  const std::vector<uint8_t> zero = PngHeader(0, 10, 2);
  EXPECT_FALSE(ReadPictureHeader(zero.data(), zero.size(), header));
  const std::vector<uint8_t> wide = PngHeader(0x80000000u, 10, 2);
  EXPECT_FALSE(ReadPictureHeader(wide.data(), wide.size(), header));

  const std::vector<uint8_t> jpeg = JpegHeader(40, 30, 3, 3);
  for (size_t n = 3; n < jpeg.size() - 3; ++n) {
    EXPECT_FALSE(ReadPictureHeader(jpeg.data(), n, header)) << n;
  }
  // A segment length that points past the end.
  std::vector<uint8_t> long_segment = Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0, 0, 0});
  EXPECT_FALSE(ReadPictureHeader(long_segment.data(), long_segment.size(), header));

  // A TIFF whose directory lies beyond the file, and one that claims more entries than fit.
  const std::vector<uint8_t> far = Bytes({'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0, 0, 0});
  EXPECT_FALSE(ReadPictureHeader(far.data(), far.size(), header));
  const std::vector<uint8_t> many = Bytes({'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0, 0});
  EXPECT_FALSE(ReadPictureHeader(many.data(), many.size(), header));

  // A BMP whose colour count or pixel offset no file of its size can hold.
  std::vector<uint8_t> bmp(14 + 40 + 16, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[18] = 2;
  bmp[22] = 2;
  ASSERT_TRUE(ReadPictureHeader(bmp.data(), bmp.size(), header));
  std::vector<uint8_t> many_colours = bmp;
  many_colours[46 + 3] = 0xFF;  // biClrUsed 0xFF000000
  EXPECT_FALSE(ReadPictureHeader(many_colours.data(), many_colours.size(), header));
  EXPECT_EQ(header.format, PictureFormat::kBmp);
  std::vector<uint8_t> far_pixels = bmp;
  far_pixels[11] = 1;  // bfOffBits 310, past the end
  EXPECT_FALSE(ReadPictureHeader(far_pixels.data(), far_pixels.size(), header));

  const std::vector<uint8_t> text = Bytes({'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(ReadPictureHeader(text.data(), text.size(), header));
  EXPECT_EQ(header.format, PictureFormat::kUnknown);
}

TEST(ExifOrientation, ReadsLittleAndBigEndianAndIgnoresTheRest) {
  const std::vector<uint8_t> little = Bytes({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                             0x12, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0});
  EXPECT_EQ(ExifOrientation(little.data(), little.size()), 8);
  // Cut inside the entry: no orientation.
  EXPECT_EQ(ExifOrientation(little.data(), little.size() - 6), 1);
  std::vector<uint8_t> wrong_type = little;
  wrong_type[18] = 4;  // LONG instead of SHORT
  EXPECT_EQ(ExifOrientation(wrong_type.data(), wrong_type.size()), 1);
  std::vector<uint8_t> not_exif = little;
  not_exif[0] = 'X';
  EXPECT_EQ(ExifOrientation(not_exif.data(), not_exif.size()), 1);
}

}  // namespace
}  // namespace mirvak
