// The decoders behind OpenPicture on hostile and unusual files (made by
// make_codec_fixtures.py at test time): each is refused with its reason or opened as
// the portable rules say, the same natively and under Wine; cancellation and the
// reduced-scale open; the memory an open of a 12-megapixel photo peaks at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/time.h>
#endif

#include "image/block_memory.h"
#include "image/dib_image.h"
#include "image/picture_codecs.h"
#include "image/picture_header.h"
#include "image/picture_open.h"
#include "image/picture_pack.h"
#include "image/picture_sink.h"
#include "tests/image/picture_fixtures.h"

namespace mirvak {
namespace {

using testing::FixtureColour;
using testing::FixtureRgb;
using testing::PixelAt;

std::string Fixture(const char* name) {
  const char* folder = std::getenv("MIRVAK_CODEC_FIXTURES");
  return std::string(folder != nullptr ? folder : "../../codec-fixtures") + "/" + name;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

// Formats the platform may lack a codec for (Windows without its Store extensions).
bool MayLackCodec(const char* name) {
#ifdef _WIN32
  return std::strstr(name, ".webp") != nullptr || std::strstr(name, ".heic") != nullptr ||
         std::strstr(name, ".avif") != nullptr;
#else
  (void)name;
  return false;
#endif
}

int Difference(FixtureRgb a, FixtureRgb b) {
  const int d[3] = {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)};
  return std::max(d[0], std::max(d[1], d[2]));
}

// Opens a file that MayLackCodec names, or says why the test cannot: a refusal that
// names the missing Windows extension is that platform's answer.
bool OpenOrSkip(const char* name, DibImage& image, PictureOpenReport& report) {
  if (OpenPicture(Fixture(name).c_str(), &image, &report) == PictureOpenStatus::kOpened) return true;
  EXPECT_TRUE(MayLackCodec(name)) << name << ": " << report.reason;
  if (MayLackCodec(name)) {
    EXPECT_NE(std::strstr(report.reason, "Microsoft Store"), nullptr) << report.reason;
  }
  return false;
}

struct Refusal {
  const char* file;
  const char* reason;  // a part of the reason
};

class CodecRefusals : public ::testing::TestWithParam<Refusal> {};

// Every fault is refused, quickly (the arithmetic-coded JPEG cut after its scan header
// once looped for good; the bombs took seconds and gigabytes), with its reason, and
// the image keeps the picture it held.
TEST_P(CodecRefusals, RefuseWithTheirReasonAndKeepTheOldPicture) {
  const Refusal& c = GetParam();
  DibImage image;
  ASSERT_GT(image.Create(3, 2, kPixelColour), 0);
  const uint8_t* before = image.Block();
  PictureOpenReport report;
  const PictureOpenStatus result = OpenPicture(Fixture(c.file).c_str(), &image, &report);
  EXPECT_EQ(result, PictureOpenStatus::kRefused) << c.file;
  EXPECT_EQ(report.status, PictureOpenStatus::kRefused);
  if (MayLackCodec(c.file) && std::strstr(report.reason, "Microsoft Store") != nullptr) return;
  EXPECT_NE(std::strstr(report.reason, c.reason), nullptr) << c.file << ": " << report.reason;
  EXPECT_EQ(image.Block(), before);
  EXPECT_EQ(image.Width(), 3);
}

const Refusal kRefusals[] = {
    {"arith-cut.jpg", "cut off"},
    {"photo-cut1.jpg", "cut off"},
    {"photo-cut2.jpg", "cut off"},
    {"photo-cut3.jpg", "cut off"},
    {"photo-progressive-cut1.jpg", "cut off"},
    {"photo-progressive-cut2.jpg", "cut off"},
    {"photo-progressive-cut3.jpg", "cut off"},
    {"bomb-20000.png", "cut off"},
    {"bomb-26754.png", "cut off"},
    {"bomb-gray-46340.png", "cut off"},
    {"bomb-30000.png", "too large: 30000 x 30000 needs 2575 MiB, the limit is 2 GiB"},
    {"short-idat.png", "cut off"},
    {"no-iend.png", "cut off"},
    {"gif-cut.gif", "cut off"},
    {"gif-no-table.gif", "GIF file has no colour table"},
    {"v5-cut.bmp", "cut off"},
    {"tiff-cut.tif", "cut off"},
    {"webp-cut.webp", "cut off"},
    {"heic-cut.heic", "cut off"},
#ifndef _WIN32
    // Beyond the memory a decoder may hold (WIC has no such limit to be asked for).
    {"progressive-444.jpg", "JPEG file is too large to decode within the memory limit"},
    // A progressive JPEG whose last scan is repeated to 1,100 scans (WIC has no count).
    {"scan-storm.jpg", "more than 1000 scans"},
#endif
};

std::string FileTestName(const char* file) {
  std::string name;
  for (const char* c = file; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, CodecRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& param) { return FileTestName(param.param.file); });

// The six-block picture, upright, from each file that stores it turned one way or
// another, or with its EXIF where photo viewers still find it.
struct Upright {
  const char* file;
  int32_t orientation;
  int32_t tolerance;
};

class CodecUpright : public ::testing::TestWithParam<Upright> {};

TEST_P(CodecUpright, ShowsTheSixBlocksUpright) {
  const Upright& c = GetParam();
  DibImage image;
  PictureOpenReport report;
  ASSERT_EQ(OpenPicture(Fixture(c.file).c_str(), &image, &report), PictureOpenStatus::kOpened)
      << c.file << ": " << report.reason;
  EXPECT_EQ(report.orientation, c.orientation);
  ASSERT_EQ(image.Width(), testing::kFixtureWidth);
  ASSERT_EQ(image.Height(), testing::kFixtureHeight);
  int worst = 0;
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) worst = std::max(worst, Difference(PixelAt(image, x, y), FixtureColour(x, y)));
  }
  EXPECT_LE(worst, c.tolerance) << c.file;
}

constexpr int32_t kJpegTolerance = 24;

const Upright kUpright[] = {
    {"exif-two-blocks.jpg", 6, kJpegTolerance},  // the first Exif block counts
    {"exif-after-frame.jpg", 6, kJpegTolerance},
    {"exif-count-65535.jpg", 6, kJpegTolerance},
    {"tiff-orient1.tif", 1, 0},
    {"tiff-orient2.tif", 2, 0},
    {"tiff-orient3.tif", 3, 0},
    {"tiff-orient4.tif", 4, 0},
    {"tiff-orient5.tif", 5, 0},
    {"tiff-orient6.tif", 6, 0},
    {"tiff-orient7.tif", 7, 0},
    {"tiff-orient8.tif", 8, 0},
    {"v5.bmp", 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Files, CodecUpright, ::testing::ValuesIn(kUpright),
                         [](const ::testing::TestParamInfo<Upright>& param) { return FileTestName(param.param.file); });

// Alpha that is not premultiplied is composited once over black, from TIFF (whose
// reader premultiplies it itself) and WebP alike.
TEST(CodecAlpha, StraightAlphaIsCompositedOnceOverBlack) {
  for (const char* name : {"alpha-unassociated.tif", "alpha.webp"}) {
    DibImage image;
    PictureOpenReport report;
    if (!OpenOrSkip(name, image, report)) continue;
    ASSERT_EQ(image.Width(), testing::kFixtureWidth) << name;
    int worst = 0;
    for (int32_t y = 0; y < image.Height(); ++y) {
      for (int32_t x = 0; x < image.Width(); ++x) {
        const FixtureRgb c = FixtureColour(x, y);
        const uint8_t a = testing::FixtureAlpha(x, y);
        const FixtureRgb expected{OverBlack(c.red, a), OverBlack(c.green, a), OverBlack(c.blue, a)};
        worst = std::max(worst, Difference(PixelAt(image, x, y), expected));
      }
    }
    EXPECT_LE(worst, 1) << name;
  }
}

// A GIF is its first frame alone, at the frame's size, whatever its screen claims.
TEST(CodecGif, TheFirstFrameAloneAtItsOwnSize) {
  struct Case {
    const char* file;
    int32_t width;
    int32_t height;
  };
  for (const Case& c : {Case{"gif-small-frame.gif", 8, 4}, Case{"gif-huge-screen.gif", 1, 1}}) {
    DibImage image;
    PictureOpenReport report;
    ASSERT_EQ(OpenPicture(Fixture(c.file).c_str(), &image, &report), PictureOpenStatus::kOpened)
        << c.file << ": " << report.reason;
    EXPECT_EQ(image.Width(), c.width) << c.file;
    EXPECT_EQ(image.Height(), c.height) << c.file;
    for (int32_t y = 0; y < image.Height(); ++y) {
      for (int32_t x = 0; x < image.Width(); ++x) {
        EXPECT_EQ(Difference(PixelAt(image, x, y), FixtureRgb{0, 0, 255}), 0) << c.file << " " << x << "," << y;
      }
    }
  }
}

// Row r of the 4 x 8 GIFs is entry r of a table: the frame's own where it has one (it
// wins over the file's, and needs no file's table), and in its place when the rows are stored interlaced (0, 4, 2,
// 6, 1, 3, 5, 7). make_codec_fixtures.py holds the same tables.
TEST(CodecGif, TheFramesOwnTableAndInterlacedRows) {
  const struct {
    const char* file;
    bool local;
  } cases[] = {{"gif-local-table.gif", true}, {"gif-local-only.gif", true}, {"gif-interlaced.gif", false}};
  for (const auto& c : cases) {
    DibImage image;
    PictureOpenReport report;
    ASSERT_EQ(OpenPicture(Fixture(c.file).c_str(), &image, &report), PictureOpenStatus::kOpened)
        << c.file << ": " << report.reason;
    ASSERT_EQ(image.Width(), 4) << c.file;
    ASSERT_EQ(image.Height(), 8) << c.file;
    for (int32_t y = 0; y < 8; ++y) {
      const int r = y * 30;
      const FixtureRgb expected = c.local ? FixtureRgb{0, static_cast<uint8_t>(r), static_cast<uint8_t>(200 - y * 20)}
                                          : FixtureRgb{static_cast<uint8_t>(r), static_cast<uint8_t>(255 - r), 0};
      for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(Difference(PixelAt(image, x, y), expected), 0) << c.file << " " << x << "," << y;
      }
    }
  }
}

// A library's message is one line of the reason, its line breaks blanks and its
// trailing blanks gone; the refusal says what the format is.
TEST(PictureSink, RefusalsGiveOneLineWithTheFormatsName) {
  PictureOpenOptions options;
  PictureOpenReport report;
  PictureSink sink(options, PictureFormat::kTiff, report);
  EXPECT_EQ(sink.Refuse("is damaged", "bad strip\r\nat row 3\n  "), PictureOpenStatus::kRefused);
  EXPECT_STREQ(report.reason, "TIFF file is damaged: bad strip  at row 3");
  EXPECT_EQ(report.status, PictureOpenStatus::kRefused);
  EXPECT_EQ(sink.Refuse("is cut off"), PictureOpenStatus::kRefused);
  EXPECT_STREQ(report.reason, "TIFF file is cut off");
}

// 2,000 compressed text chunks are skipped unread around a small picture.
TEST(CodecPng, TextChunksAreSkippedAndThePictureRead) {
  DibImage image;
  PictureOpenReport report;
  ASSERT_EQ(OpenPicture(Fixture("text-storm.png").c_str(), &image, &report), PictureOpenStatus::kOpened)
      << report.reason;
  ASSERT_EQ(image.Width(), 96);
  ASSERT_EQ(image.Height(), 64);
  for (int32_t y = 0; y < 64; y += 7) {
    for (int32_t x = 0; x < 96; x += 5) {
      const FixtureRgb expected{static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 4), 128};
      EXPECT_EQ(Difference(PixelAt(image, x, y), expected), 0) << x << "," << y;
    }
  }
}

// WebP, HEIC and AVIF as ImageMagick decodes them, within the JPEG tolerance.
TEST(CodecNewFormats, MatchImageMagicksDecode) {
  for (const char* name : {"lossy.webp", "lossless.webp", "colour.heic", "colour.avif"}) {
    DibImage image;
    PictureOpenReport report;
    if (!OpenOrSkip(name, image, report)) continue;
    const std::vector<uint8_t> rgb = ReadBytes(Fixture(name) + ".rgb");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(3 * testing::kFixtureWidth * testing::kFixtureHeight)) << name;
    ASSERT_EQ(image.Width(), testing::kFixtureWidth) << name;
    ASSERT_EQ(image.Height(), testing::kFixtureHeight) << name;
    int worst = 0;
    for (int32_t y = 0; y < image.Height(); ++y) {
      for (int32_t x = 0; x < image.Width(); ++x) {
        const uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(y) * testing::kFixtureWidth + x);
        worst = std::max(worst, Difference(PixelAt(image, x, y), FixtureRgb{p[0], p[1], p[2]}));
      }
    }
    EXPECT_LE(worst, kJpegTolerance) << name;
  }
}

// Each decoder checks the cancellation flag itself (the opener's own check is passed
// by calling the codecs directly): a set flag ends the decode as cancelled, with the
// image unchanged.
TEST(CodecCancellation, EveryDecoderStopsWhenTheFlagIsSet) {
  volatile std::sig_atomic_t cancel = 1;
  PictureOpenOptions options;
  options.cancel = &cancel;
  for (const char* name : {"photo.jpg", "photo-progressive.jpg", "text-storm.png", "gif-small-frame.gif",
                           "colour.tif", "lossless.webp", "colour.heic", "colour.avif"}) {
    const std::vector<uint8_t> bytes = ReadBytes(Fixture(name));
    ASSERT_FALSE(bytes.empty()) << name;
    PictureHeader header;
    ASSERT_TRUE(ReadPictureHeader(bytes.data(), bytes.size(), header)) << name;
    DibImage image;
    PictureOpenReport report;
    const PictureOpenStatus result =
        DecodeWithPlatformCodecs(bytes.data(), bytes.size(), header, options, image, report);
    if (MayLackCodec(name) && result == PictureOpenStatus::kRefused) continue;
    EXPECT_EQ(result, PictureOpenStatus::kCancelled) << name << ": " << report.reason;
    EXPECT_EQ(report.status, PictureOpenStatus::kCancelled) << name;
    EXPECT_EQ(image.IsLoaded(), 0) << name;
  }
  // Through the opener, every route that decodes, the BMP variants included.
  for (const char* name : {"photo.jpg", "v5.bmp"}) {
    DibImage image;
    PictureOpenReport report;
    EXPECT_EQ(OpenPicture(Fixture(name).c_str(), options, &image, &report), PictureOpenStatus::kCancelled) << name;
    EXPECT_EQ(report.status, PictureOpenStatus::kCancelled) << name;
    EXPECT_EQ(image.IsLoaded(), 0) << name;
  }
  // A flag that is clear changes nothing.
  cancel = 0;
  DibImage image;
  PictureOpenReport report;
  EXPECT_EQ(OpenPicture(Fixture("photo.jpg").c_str(), options, &image, &report), PictureOpenStatus::kOpened)
      << report.reason;
}

// The reduced-scale open: the smallest of 1/2, 1/4, 1/8 still at least the target
// (upright), for JPEG; every other format, and no target, at full size as ever.
TEST(CodecReducedScale, SmallestJpegScaleAtLeastTheTarget) {
  struct Case {
    const char* file;
    int32_t target_width;
    int32_t target_height;
    int32_t denominator;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {"photo.jpg", 0, 0, 1, 640, 480},
      {"photo.jpg", 640, 480, 1, 640, 480},
      {"photo.jpg", 320, 240, 2, 320, 240},
      {"photo.jpg", 321, 1, 1, 640, 480},
      {"photo.jpg", 100, 100, 4, 160, 120},
      {"photo.jpg", 80, 60, 8, 80, 60},
      {"photo.jpg", 1, 1, 8, 80, 60},
      {"photo-progressive.jpg", 160, 120, 4, 160, 120},
      // Stored 16 x 24, upright 24 x 16: the target is compared with the upright size.
      {"exif-two-blocks.jpg", 12, 8, 2, 12, 8},
      {"exif-two-blocks.jpg", 12, 9, 1, 24, 16},
      {"text-storm.png", 10, 10, 1, 96, 64},
  };
  for (const Case& c : cases) {
    PictureOpenOptions options;
    options.target_width = c.target_width;
    options.target_height = c.target_height;
    DibImage image;
    PictureOpenReport report;
    ASSERT_EQ(OpenPicture(Fixture(c.file).c_str(), options, &image, &report), PictureOpenStatus::kOpened)
        << c.file << ": " << report.reason;
#ifdef _WIN32
    // WIC's own scaling where the platform's decoder offers it; full size otherwise.
    if (report.scale_denominator == 1 && c.denominator != 1) continue;
#endif
    EXPECT_EQ(report.scale_denominator, c.denominator) << c.file << " " << c.target_width;
    EXPECT_EQ(image.Width(), c.width) << c.file << " " << c.target_width;
    EXPECT_EQ(image.Height(), c.height) << c.file << " " << c.target_width;
  }
  // The full-size result of an open with options is the plain open's, byte for byte;
  // a reduced one shows the same picture.
  DibImage plain;
  DibImage full;
  DibImage half;
  ASSERT_EQ(OpenPicture(Fixture("exif-two-blocks.jpg").c_str(), &plain, nullptr), PictureOpenStatus::kOpened);
  PictureOpenOptions options;
  options.target_width = 24;
  options.target_height = 16;
  ASSERT_EQ(OpenPicture(Fixture("exif-two-blocks.jpg").c_str(), options, &full, nullptr), PictureOpenStatus::kOpened);
  ASSERT_EQ(full.BlockSize(), plain.BlockSize());
  EXPECT_EQ(std::memcmp(full.Block(), plain.Block(), static_cast<size_t>(plain.BlockSize())), 0);
  options.target_width = 12;
  options.target_height = 8;
  ASSERT_EQ(OpenPicture(Fixture("exif-two-blocks.jpg").c_str(), options, &half, nullptr), PictureOpenStatus::kOpened);
  if (half.Width() == 12) {
    for (int32_t y = 1; y < 8; y += 4) {
      for (int32_t x = 1; x < 12; x += 4) {
        EXPECT_LE(Difference(PixelAt(half, x, y), FixtureColour(2 * x, 2 * y)), 48) << x << "," << y;
      }
    }
  }
}

#ifdef __linux__
volatile std::sig_atomic_t g_stop = 0;
void OnAlarm(int) { g_stop = 1; }

// The flag as a signal handler sets it, while a 12-megapixel photo decodes: the open
// ends as cancelled (the alarm comes 2 ms into an open of some 30 ms), the image as
// it was.
TEST(CodecCancellation, ASignalHandlersFlagEndsAnOpenUnderWay) {
  struct sigaction action {};
  action.sa_handler = OnAlarm;
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
  for (const char* name : {"big.jpg", "big.png"}) {
    g_stop = 0;
    PictureOpenOptions options;
    options.cancel = &g_stop;
    DibImage image;
    PictureOpenReport report;
    itimerval timer{};
    timer.it_value.tv_usec = 2000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
    const PictureOpenStatus result = OpenPicture(Fixture(name).c_str(), options, &image, &report);
    EXPECT_EQ(result, PictureOpenStatus::kCancelled) << name << ": " << report.reason;
    EXPECT_EQ(report.status, PictureOpenStatus::kCancelled) << name;
    EXPECT_EQ(image.IsLoaded(), 0) << name;
  }
  sigaction(SIGALRM, &old, nullptr);
}

// This process's resident peak and present size in KiB, from /proc.
int64_t StatusKib(const char* field) {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return -1;
  char line[256];
  int64_t value = -1;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, field, n) == 0) value = std::atoll(line + n + 1);
  }
  std::fclose(file);
  return value;
}

// The peak of opening a 12-megapixel photo, read from the process: at most 1.25 times
// its 24-bit size plus 64 MiB (the file's bytes included).
TEST(CodecMemory, OpeningA12MegapixelPhotoPeaksWithinTheBound) {
  for (const char* name : {"big.jpg", "big.png"}) {
    // The block kept from the last open would be reused, not counted.
    ReleaseKeptBlock();
    // Writing 5 resets the peak to the present size.
    std::FILE* reset = std::fopen("/proc/self/clear_refs", "w");
    ASSERT_NE(reset, nullptr);
    std::fputs("5", reset);
    std::fclose(reset);
    const int64_t before = StatusKib("VmRSS:");
    {
      DibImage image;
      PictureOpenReport report;
      ASSERT_EQ(OpenPicture(Fixture(name).c_str(), &image, &report), PictureOpenStatus::kOpened)
          << name << ": " << report.reason;
      ASSERT_EQ(image.Width(), 4000);
    }
    const int64_t peak = StatusKib("VmHWM:");
    const int64_t picture_kib = int64_t{4000} * 3000 * 3 / 1024;
    const int64_t bound = picture_kib * 5 / 4 + 64 * 1024;
    std::printf("%s: peak %lld KiB above the start, bound %lld KiB\n", name, static_cast<long long>(peak - before),
                static_cast<long long>(bound));
    EXPECT_LE(peak - before, bound) << name;
    // The picture itself is held, so the peak is at least its size: the reading works.
    EXPECT_GE(peak - before, picture_kib) << name;
  }
}
#endif

}  // namespace
}  // namespace mirvak
