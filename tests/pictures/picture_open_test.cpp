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
#include "tests/pictures/picture_fixtures.h"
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

// Chooses which fixture formula ExpectedPixel applies. The cases describe the pixels seen after
// opening, not how the file stores them, so palette, 16-bit and CMYK files all share kColour.
enum class Expected { kColour, kGray, kBilevelAsGray, kAlphaOverBlack };

// x and y count in the upright picture, the same pair MaxDifference hands to PixelAt. Gray results
// repeat one value in three channels, so gray and colour images go through one comparison.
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
      // Adding 127 before the integer division rounds to nearest; 255 is odd, so an exact half
      // cannot occur. For v = 100 and a = 128, 12927 / 255 gives 50 (exactly 50.196); for v = 1,
      // 255 / 255 gives 1 (exactly 0.502).
      const auto over = [a](int v) { return static_cast<uint8_t>((v * a + 127) / 255); };
      return {over(c.red), over(c.green), over(c.blue)};
    }
    // Serves kColour, and also any enumerator added later without a case of its own, which would
    // then be compared as plain colour.
    default:
      return FixtureColour(x, y);
  }
}

// The largest difference of any channel of any pixel from the expected upright picture.
int MaxDifference(const DibImage& image, Expected expected) {
  int worst = 0;
  // The loops run over the fixture's size, not the image's, so the caller must have checked width
  // and height first.
  for (int32_t y = 0; y < kFixtureHeight; ++y) {
    for (int32_t x = 0; x < kFixtureWidth; ++x) {
      const FixtureRgb got = PixelAt(image, x, y);
      const FixtureRgb want = ExpectedPixel(expected, x, y);
      // The differences are taken as int, so 10 against 250 counts as 240 and does not wrap to a
      // small number.
      worst = std::max({worst, std::abs(got.red - want.red), std::abs(got.green - want.green),
                        std::abs(got.blue - want.blue)});
    }
  }
  return worst;
}

// One row of kOpenCases: the file to open, what the report and the image must say, and how far a
// channel may be off.
struct OpenCase {
  const char* file;
  PictureFormat format;
  int32_t kind;
  Expected expected;
  int tolerance;  // JPEG decoders differ by a few levels; everything else is exact
  // The value the report must give, not a turn still to be made: the pixels are compared as
  // already upright.
  int32_t orientation;
};

// JPEGs at quality 100 without chroma subsampling, compared within 12 levels (the two
// platforms' decoders and the encoder's rounding; a wrong turn or channel is off by 255).
constexpr int kJpegTolerance = 12;

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OpenCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.file; }

class OpenPictureFormats : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenPictureFormats, GivesTheUprightPicture) {
  const OpenCase& c = GetParam();
  DibImage image;
  PictureOpenReport report;
  ASSERT_EQ(OpenPicture(FixturePath(c.file).c_str(), &image, &report), 0) << report.reason;
  EXPECT_EQ(report.format, c.format);
  // This holds for the BMP rows of the table too: header124, bits32 and rle8 must arrive through
  // the platform codecs and not through the BMP reader.
  EXPECT_EQ(report.route, PictureRoute::kPlatformCodecs);
  EXPECT_STREQ(report.reason, "");
  EXPECT_EQ(report.orientation, c.orientation);
  // Kind and size are asserted, not just expected, because MaxDifference reads pixels at fixture
  // coordinates and must not run on an image of another size.
  ASSERT_EQ(image.Kind(), c.kind);
  ASSERT_EQ(image.Width(), kFixtureWidth);
  ASSERT_EQ(image.Height(), kFixtureHeight);
  EXPECT_LE(MaxDifference(image, c.expected), c.tolerance);
}

// Every row must open at the fixture's size. The eight orient files share one expected picture, so
// a missing or wrong turn shows up as a pixel difference, while the last column checks the
// orientation reported.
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
};

// GoogleTest allows only letters, digits and underscores in these names and needs them unique.
// Keeping the extension separates colour_png from colour_gif; two files differing only in
// punctuation would collide.
std::string CaseName(const ::testing::TestParamInfo<OpenCase>& info) {
  std::string name = info.param.file;
  for (char& c : name) {
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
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

// A separate overload is needed because GoogleTest picks the printer by parameter type.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.file; }

class OpenPictureRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OpenPictureRefusals, RefuseWithAReasonAndKeepTheOldPicture) {
  const RefusalCase& c = GetParam();
  DibImage image;
  // The 5 x 3 gray image stands for a picture already open, so the checks after the refusal have
  // something to compare with.
  ASSERT_NE(image.Create(5, 3, kPixelGray), 0);
  const uint8_t* const old_block = image.Block();
  PictureOpenReport report;
  EXPECT_EQ(OpenPicture(FixturePath(c.file).c_str(), &image, &report), 1);
  EXPECT_EQ(report.format, c.format);
  EXPECT_EQ(report.route, PictureRoute::kNone);
  EXPECT_NE(std::strstr(report.reason, c.reason_part), nullptr) << report.reason;
  // The address is compared, so even a new block holding equal bytes would fail.
  EXPECT_EQ(image.Block(), old_block);
  EXPECT_EQ(image.Width(), 5);
}

// Damaged files still report the format they were recognised as. not-a-picture.png must report
// kUnknown, so the extension alone does not settle the format.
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
  // Runs over whole strides, so row padding gets non-zero bytes too and the comparison below
  // covers it. Values wrap at 256: i = 37 gives 259, stored as 3.
  for (int32_t i = 0; i < written.Stride() * 5; ++i) written.Bits()[i] = static_cast<uint8_t>(i * 7);
  const std::string path = testing::TestFileName("", ".bmp");
  // Success is told differently by each call: SaveBmp gives 1, Create and LoadFromFile give
  // non-zero, OpenPicture gives 0.
  ASSERT_EQ(SaveBmp(written.Block(), written.BlockSize(), path.c_str()), 1);
  DibImage by_reader;
  ASSERT_NE(by_reader.LoadFromFile(path.c_str()), 0);
  DibImage opened;
  PictureOpenReport report;
  ASSERT_EQ(OpenPicture(path.c_str(), &opened, &report), 0);
  EXPECT_EQ(report.route, PictureRoute::kBmpReader);
  EXPECT_EQ(report.format, PictureFormat::kBmp);
  // Equal sizes must be settled first, since memcmp reads that many bytes from both blocks.
  ASSERT_EQ(opened.BlockSize(), by_reader.BlockSize());
  EXPECT_EQ(std::memcmp(opened.Block(), by_reader.Block(), static_cast<size_t>(opened.BlockSize())), 0);
  std::remove(path.c_str());
}

// A BMP that our reader refuses for its damage is not handed on: the reader's reason.
TEST(OpenPicture, KeepsTheReadersRefusalOfADamagedBmp) {
  DibImage written;
  ASSERT_NE(written.Create(7, 5, kPixelColour), 0);
  const std::string path = testing::TestFileName("", ".bmp");
  // Passing a size 10 bytes short leaves the header promising 7 x 5 pixels while the file stops
  // before the last of them.
  ASSERT_EQ(SaveBmp(written.Block(), written.BlockSize() - 10, path.c_str()), 1);
  DibImage image;
  PictureOpenReport report;
  EXPECT_EQ(OpenPicture(path.c_str(), &image, &report), 1);
  // The reader's own status travels in report.bmp beside the text, so both are checked.
  EXPECT_EQ(report.bmp.status, BmpLoadStatus::kTruncated);
  EXPECT_STREQ(report.reason, "the file ends before its pixels");
  std::remove(path.c_str());
}

TEST(OpenPicture, ReadsBytesInMemoryAsFromTheFile) {
  // Binary mode is needed on Windows, where text mode would alter line-end bytes and could stop
  // early at a 0x1A byte.
  std::FILE* file = std::fopen(FixturePath("orient6.jpg").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> bytes(1 << 16);
  // The buffer starts at 65536 bytes and shrinks to the count read, so the fixture has to fit in
  // that.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  DibImage from_file;
  DibImage from_bytes;
  // A null report is accepted when the caller wants only the picture.
  ASSERT_EQ(OpenPicture(FixturePath("orient6.jpg").c_str(), &from_file, nullptr), 0);
  PictureOpenReport report;
  ASSERT_EQ(OpenPictureBytes(bytes.data(), static_cast<int64_t>(bytes.size()), &from_bytes, &report), 0);
  // A turned JPEG is used so that the orientation must be found in the memory bytes as well.
  EXPECT_EQ(report.orientation, 6);
  ASSERT_EQ(from_bytes.BlockSize(), from_file.BlockSize());
  EXPECT_EQ(std::memcmp(from_bytes.Block(), from_file.Block(), static_cast<size_t>(from_file.BlockSize())), 0);
}

// Letter case is ignored, and a name needs both a dot and something before it: ".png" and "png"
// are each refused.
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
