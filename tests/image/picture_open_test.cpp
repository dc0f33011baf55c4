// OpenPicture on every format and variant of the fixtures, natively through the format libraries
// and under Wine through WIC: the upright pixels, the kind, the report; and every
// refusal with its reason and the image left as it was.
#include "image/picture_open.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <vector>
#include <cstring>
#include <string>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "tests/image/picture_fixtures.h"
#include "tests/support/test_file_name.h"

namespace mirvak {
namespace {

using testing::FixtureAlpha;
using testing::FixtureBilevel;
using testing::FixtureColour;
using testing::FixtureGray;
using testing::FixturePath;
using testing::FixtureRgb;
using testing::kFixtureHeight;
using testing::kFixtureWidth;
using testing::PixelAt;

enum class Expected { kColour, kGray, kBilevelAsGray, kAlphaOverBlack };

FixtureRgb ExpectedPixel(Expected expected, int32_t x, int32_t y) {
  switch (expected) {
    case Expected::kGray: {
      const uint8_t v = FixtureGray(x, y);
      return {v, v, v};
    }
    case Expected::kBilevelAsGray: {
      const uint8_t v = FixtureBilevel(x, y);
      return {v, v, v};
    }
    case Expected::kAlphaOverBlack: {
      // Stated independently of the code: rounded c * a / 255.
      const FixtureRgb c = FixtureColour(x, y);
      const int a = FixtureAlpha(x, y);
      const auto over = [a](int v) { return static_cast<uint8_t>((v * a + 127) / 255); };
      return {over(c.red), over(c.green), over(c.blue)};
    }
    default:
      return FixtureColour(x, y);
  }
}

// The largest difference of any channel of any pixel from the expected upright picture.
int MaxDifference(const DibImage& image, Expected expected, int32_t width) {
  int worst = 0;
  for (int32_t y = 0; y < kFixtureHeight; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const FixtureRgb got = PixelAt(image, x, y);
      const FixtureRgb want = ExpectedPixel(expected, x, y);
      worst = std::max({worst, std::abs(got.red - want.red), std::abs(got.green - want.green),
                        std::abs(got.blue - want.blue)});
    }
  }
  return worst;
}

struct OpenCase {
  const char* file;
  PictureFormat format;
  int32_t kind;
  Expected expected;
  int tolerance;  // JPEG decoders differ by a few levels; everything else is exact
  int32_t orientation;
  int32_t width = kFixtureWidth;  // the odd-width pictures' rows are padded by the decoder
};

// JPEGs at quality 100 without chroma subsampling, compared within 12 levels (the two
// platforms' decoders and the encoder's rounding; a wrong turn or channel is off by 255).
constexpr int kJpegTolerance = 12;

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.file; }

class OpenPictureFormats : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenPictureFormats, GivesTheUprightPicture) {
  const OpenCase& c = GetParam();
  DibImage image;
  PictureOpenReport report;
  ASSERT_EQ(OpenPicture(FixturePath(c.file).c_str(), &image, &report), PictureOpenStatus::kOpened) << report.reason;
  EXPECT_EQ(report.format, c.format);
  EXPECT_EQ(report.route, PictureRoute::kPlatformCodecs);
  EXPECT_STREQ(report.reason, "");
  EXPECT_EQ(report.orientation, c.orientation);
  ASSERT_EQ(image.Kind(), c.kind);
  ASSERT_EQ(image.Width(), c.width);
  ASSERT_EQ(image.Height(), kFixtureHeight);
  EXPECT_LE(MaxDifference(image, c.expected, c.width), c.tolerance);
}

const OpenCase kOpenCases[] = {
    {"colour.png", PictureFormat::kPng, kPixelColour, Expected::kColour, 0, 1},
    {"palette.png", PictureFormat::kPng, kPixelColour, Expected::kColour, 0, 1},
    {"deep16.png", PictureFormat::kPng, kPixelColour, Expected::kColour, 0, 1},
    {"alpha.png", PictureFormat::kPng, kPixelColour, Expected::kAlphaOverBlack, 0, 1},
    {"gray.png", PictureFormat::kPng, kPixelGray, Expected::kGray, 0, 1},
    {"bilevel.png", PictureFormat::kPng, kPixelGray, Expected::kBilevelAsGray, 0, 1},
    {"colour.gif", PictureFormat::kGif, kPixelColour, Expected::kColour, 0, 1},
    {"animated.gif", PictureFormat::kGif, kPixelColour, Expected::kColour, 0, 1},
    {"colour.tif", PictureFormat::kTiff, kPixelColour, Expected::kColour, 0, 1},
    {"pages.tif", PictureFormat::kTiff, kPixelColour, Expected::kColour, 0, 1},
    {"header124.bmp", PictureFormat::kBmp, kPixelColour, Expected::kColour, 0, 1},
    {"bits32.bmp", PictureFormat::kBmp, kPixelColour, Expected::kColour, 0, 1},
    {"rle8.bmp", PictureFormat::kBmp, kPixelColour, Expected::kColour, 0, 1},
    {"colour.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 1},
    {"progressive.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 1},
    {"cmyk.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 1},
    {"gray.jpg", PictureFormat::kJpeg, kPixelGray, Expected::kGray, kJpegTolerance, 1},
    {"orient1.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 1},
    {"orient2.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 2},
    {"orient3.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 3},
    {"orient4.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 4},
    {"orient5.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 5},
    {"orient6.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 6},
    {"orient7.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 7},
    {"orient8.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 8},
    {"odd-colour.png", PictureFormat::kPng, kPixelColour, Expected::kColour, 0, 1, kFixtureWidth - 1},
    {"odd-colour.jpg", PictureFormat::kJpeg, kPixelColour, Expected::kColour, kJpegTolerance, 1, kFixtureWidth - 1},
    {"odd-colour.tif", PictureFormat::kTiff, kPixelColour, Expected::kColour, 0, 1, kFixtureWidth - 1},
    {"odd-gray.png", PictureFormat::kPng, kPixelGray, Expected::kGray, 0, 1, kFixtureWidth - 1},
    {"odd-gray.jpg", PictureFormat::kJpeg, kPixelGray, Expected::kGray, kJpegTolerance, 1, kFixtureWidth - 1},
};

std::string CaseName(const ::testing::TestParamInfo<OpenCase>& info) {
  std::string name = info.param.file;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OpenPictureFormats, ::testing::ValuesIn(kOpenCases), CaseName);

struct RefusalCase {
  const char* file;
  PictureFormat format;
  const char* reason_part;  // a piece the reason must hold
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.file; }

class OpenPictureRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OpenPictureRefusals, RefuseWithAReasonAndKeepTheOldPicture) {
  const RefusalCase& c = GetParam();
  DibImage image;
  ASSERT_NE(image.Create(5, 3, kPixelGray), 0);
  const uint8_t* const old_block = image.Block();
  PictureOpenReport report;
  EXPECT_EQ(OpenPicture(FixturePath(c.file).c_str(), &image, &report), PictureOpenStatus::kRefused);
  EXPECT_EQ(report.format, c.format);
  EXPECT_EQ(report.route, PictureRoute::kNone);
  EXPECT_NE(std::strstr(report.reason, c.reason_part), nullptr) << report.reason;
  EXPECT_EQ(image.Block(), old_block);
  EXPECT_EQ(image.Width(), 5);
}

const RefusalCase kRefusalCases[] = {
    {"colour-cut.png", PictureFormat::kPng, "PNG"},
    {"colour-cut.jpg", PictureFormat::kJpeg, "JPEG"},
    {"colour-corrupt.png", PictureFormat::kPng, "PNG"},
    {"huge-header.png", PictureFormat::kPng, "100000 x 100000"},
    {"not-a-picture.png", PictureFormat::kUnknown, "not a picture"},
    {"no-such-file.png", PictureFormat::kUnknown, "no such file"},
};

std::string RefusalName(const ::testing::TestParamInfo<RefusalCase>& info) {
  std::string name = info.param.file;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OpenPictureRefusals, ::testing::ValuesIn(kRefusalCases), RefusalName);

// Every BMP our reader takes comes through it, exactly as LoadFromFile reads it.
TEST(OpenPicture, TakesWhatTheBmpReaderTakesByteForByte) {
  DibImage written;
  ASSERT_NE(written.Create(7, 5, kPixelColour), 0);
  for (int32_t i = 0; i < written.Stride() * 5; ++i) written.Bits()[i] = static_cast<uint8_t>(i * 7);
  const std::string path = testing::TestFileName("", ".bmp");
  ASSERT_EQ(SaveBmp(written.Block(), written.BlockSize(), path.c_str()), 1);
  DibImage by_reader;
  ASSERT_NE(by_reader.LoadFromFile(path.c_str()), 0);
  DibImage opened;
  PictureOpenReport report;
  ASSERT_EQ(OpenPicture(path.c_str(), &opened, &report), PictureOpenStatus::kOpened);
  EXPECT_EQ(report.route, PictureRoute::kBmpReader);
  EXPECT_EQ(report.format, PictureFormat::kBmp);
  ASSERT_EQ(opened.BlockSize(), by_reader.BlockSize());
  EXPECT_EQ(std::memcmp(opened.Block(), by_reader.Block(), static_cast<size_t>(opened.BlockSize())), 0);
  std::remove(path.c_str());
}

// A BMP that our reader refuses for its damage is not handed on: the reader's reason.
TEST(OpenPicture, KeepsTheReadersRefusalOfADamagedBmp) {
  DibImage written;
  ASSERT_NE(written.Create(7, 5, kPixelColour), 0);
  const std::string path = testing::TestFileName("", ".bmp");
  ASSERT_EQ(SaveBmp(written.Block(), written.BlockSize() - 10, path.c_str()), 1);
  DibImage image;
  PictureOpenReport report;
  EXPECT_EQ(OpenPicture(path.c_str(), &image, &report), PictureOpenStatus::kRefused);
  EXPECT_EQ(report.bmp.status, BmpLoadStatus::kTruncated);
  EXPECT_STREQ(report.reason, "the file ends before its pixels");
  std::remove(path.c_str());
}

TEST(OpenPicture, ReadsBytesInMemoryAsFromTheFile) {
  std::FILE* file = std::fopen(FixturePath("orient6.jpg").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> bytes(1 << 16);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  DibImage from_file;
  DibImage from_bytes;
  ASSERT_EQ(OpenPicture(FixturePath("orient6.jpg").c_str(), &from_file, nullptr), PictureOpenStatus::kOpened);
  PictureOpenReport report;
  ASSERT_EQ(OpenPictureBytes(bytes.data(), static_cast<int64_t>(bytes.size()), &from_bytes, &report),
            PictureOpenStatus::kOpened);
  EXPECT_EQ(report.orientation, 6);
  ASSERT_EQ(from_bytes.BlockSize(), from_file.BlockSize());
  EXPECT_EQ(std::memcmp(from_bytes.Block(), from_file.Block(), static_cast<size_t>(from_file.BlockSize())), 0);
}

// The opener's own check of the size a header claims, before any decoder is asked: a
// colour picture needs three bytes a pixel and a gray one one byte and a 256-entry
// table. Each kind just under and just over the 2 GiB a block may hold, as a PNG cut
// off after its header (so that nothing decodes, nor allocates, what fits).
// A PNG chunk: length, type, data and the CRC of type and data.
void AppendPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  const auto put32 = [&png](uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(value >> shift));
  };
  put32(static_cast<uint32_t>(data.size()));
  const size_t typed = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = typed; i < png.size(); ++i) {
    crc ^= png[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put32(crc ^ 0xFFFFFFFFu);
}

std::vector<uint8_t> PngStart(uint32_t width, uint32_t height, uint8_t colour_type) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  for (const uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(value >> shift));
  }
  ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, 0});
  AppendPngChunk(png, "IHDR", ihdr);
  return png;
}

std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height, uint8_t colour_type) {
  return PngStart(width, height, colour_type);
}

// An 8-bit RGB PNG of the rows (each width * 3 bytes; filter type 0 is added here), its
// zlib stream made of stored blocks, so that no compressor is needed.
std::vector<uint8_t> PlainRgbPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb_rows) {
  std::vector<uint8_t> raw;
  const size_t row_bytes = static_cast<size_t>(width) * 3;
  for (size_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb_rows.begin() + static_cast<ptrdiff_t>(y * row_bytes),
               rgb_rows.begin() + static_cast<ptrdiff_t>((y + 1) * row_bytes));
  }
  std::vector<uint8_t> zlib = {0x78, 0x01};
  for (size_t at = 0; at < raw.size();) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    zlib.push_back(at + n == raw.size() ? 1 : 0);
    zlib.insert(zlib.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                             static_cast<uint8_t>(~n >> 8)});
    zlib.insert(zlib.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  }
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  for (int shift = 24; shift >= 0; shift -= 8) zlib.push_back(static_cast<uint8_t>(((b << 16) | a) >> shift));
  std::vector<uint8_t> png = PngStart(width, height, 2);
  AppendPngChunk(png, "IDAT", zlib);
  AppendPngChunk(png, "IEND", {});
  return png;
}

TEST(OpenPicture, RefusesWhatCannotBeHeldBeforeAnyDecoderByItsKind) {
  struct Case {
    uint8_t colour_type;  // 2: RGB, 0: gray
    uint32_t height;      // of 32768 columns
    bool fits;
  };
  // Colour rows of 32768 pixels are 98304 bytes: 21845 rows and a 40-byte header fit in
  // 2^31 - 1 bytes, 21846 do not. Gray rows are 32768 bytes after 1064 of header and
  // table: 65535 rows fit, 65536 do not.
  const Case cases[] = {{2, 21845, true}, {2, 21846, false}, {0, 65535, true}, {0, 65536, false}};
  for (const Case& c : cases) {
    const std::string label = std::string(c.colour_type == 2 ? "colour" : "gray") + " 32768 x " + std::to_string(c.height);
    const std::vector<uint8_t> bytes = PngHeaderOnly(32768, c.height, c.colour_type);
    DibImage image;
    ASSERT_NE(image.Create(5, 3, kPixelGray), 0);
    PictureOpenReport report;
    EXPECT_EQ(OpenPictureBytes(bytes.data(), static_cast<int64_t>(bytes.size()), &image, &report),
              PictureOpenStatus::kRefused)
        << label;
    EXPECT_EQ(report.format, PictureFormat::kPng) << label;
    // The block's bytes, header and table included, in whole MiB rounded up.
    const int64_t block = (c.colour_type == 2 ? 40 + int64_t{98304} * c.height : 1064 + int64_t{32768} * c.height);
    const std::string too_large = "the picture is too large: 32768 x " + std::to_string(c.height) + " needs " +
                                  std::to_string((block + (1 << 20) - 1) >> 20) + " MiB, the limit is 2 GiB";
    if (c.fits) {
      EXPECT_EQ(std::strstr(report.reason, "too large"), nullptr) << label << ": " << report.reason;
    } else {
      EXPECT_EQ(std::string(report.reason), too_large) << label;
    }
    EXPECT_EQ(image.Width(), 5) << label;
  }
}

// A picture whose decoded rows span several of the decoders' copy bands (WIC copies
// about 4 MiB at a time: 699 rows of this one, so three whole bands and a short last
// one): every row, the last ones above all, holds its own row number.
TEST(OpenPicture, AManyBandPictureKeepsEveryRowInPlace) {
  constexpr int32_t kWidth = 2000;
  constexpr int32_t kHeight = 2500;
  const auto pixel = [](int32_t x, int32_t y) {
    return FixtureRgb{static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(x * 7)};
  };
  std::vector<uint8_t> rows;
  rows.reserve(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const FixtureRgb p = pixel(x, y);
      rows.insert(rows.end(), {p.red, p.green, p.blue});
    }
  }
  const std::vector<uint8_t> png = PlainRgbPng(kWidth, kHeight, rows);
  DibImage image;
  PictureOpenReport report;
  ASSERT_EQ(OpenPictureBytes(png.data(), static_cast<int64_t>(png.size()), &image, &report), PictureOpenStatus::kOpened)
      << report.reason;
  ASSERT_EQ(image.Width(), kWidth);
  ASSERT_EQ(image.Height(), kHeight);
  int64_t wrong = 0;
  std::string first_wrong;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = y % 37; x < kWidth; x += 37) {
      const FixtureRgb got = PixelAt(image, x, y);
      const FixtureRgb want = pixel(x, y);
      if (got.red != want.red || got.green != want.green || got.blue != want.blue) {
        if (wrong++ == 0) first_wrong = std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first at " << first_wrong << " (" << report.decoder << ")";
  const FixtureRgb last = PixelAt(image, kWidth - 1, kHeight - 1);
  EXPECT_EQ(last.red, static_cast<uint8_t>(kHeight - 1));
  EXPECT_EQ(last.green, static_cast<uint8_t>((kHeight - 1) >> 8));
}

// A JPEG's segments: the two marker bytes, then each segment (marker, length, payload)
// until the frame header. Returns the offset just past the first APP1 whose payload
// begins with "Exif", or 0.
size_t EndOfExifSegment(const std::vector<uint8_t>& jpeg) {
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0;) {
    const size_t length = (static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
    if (jpeg[at + 1] == 0xE1 && at + 8 <= jpeg.size() && std::memcmp(&jpeg[at + 4], "Exif", 4) == 0) {
      return at + 2 + length;
    }
    at += 2 + length;
  }
  return 0;
}

// Phones and editors write an XMP packet in a second APP1 after the Exif one; the first
// Exif block's orientation holds.
TEST(OpenPicture, TheExifOrientationHoldsBeforeALaterXmpSegment) {
  std::FILE* file = std::fopen(FixturePath("orient6.jpg").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> bytes(1 << 16);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  DibImage plain;
  ASSERT_EQ(OpenPictureBytes(bytes.data(), static_cast<int64_t>(bytes.size()), &plain, nullptr),
            PictureOpenStatus::kOpened);
  const size_t after_exif = EndOfExifSegment(bytes);
  ASSERT_NE(after_exif, 0u) << "orient6.jpg has an Exif segment";
  const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
                          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
  std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>((xmp.size() + 2) >> 8),
                                  static_cast<uint8_t>(xmp.size() + 2)};
  segment.insert(segment.end(), xmp.begin(), xmp.end());
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(after_exif), segment.begin(), segment.end());
  DibImage image;
  PictureOpenReport report;
  ASSERT_EQ(OpenPictureBytes(bytes.data(), static_cast<int64_t>(bytes.size()), &image, &report),
            PictureOpenStatus::kOpened)
      << report.reason;
  EXPECT_EQ(report.orientation, 6);
  ASSERT_EQ(image.BlockSize(), plain.BlockSize());
  EXPECT_EQ(std::memcmp(image.Block(), plain.Block(), static_cast<size_t>(plain.BlockSize())), 0) << "turned as before";
}

TEST(OpenPicture, KnowsThePictureExtensions) {
  EXPECT_TRUE(HasPictureExtension("a.JPG"));
  EXPECT_TRUE(HasPictureExtension("photo.jpeg"));
  EXPECT_TRUE(HasPictureExtension("x.Tiff"));
  EXPECT_FALSE(HasPictureExtension("x.txt"));
  EXPECT_FALSE(HasPictureExtension(".png"));
  EXPECT_FALSE(HasPictureExtension("png"));
}

}  // namespace
}  // namespace mirvak
