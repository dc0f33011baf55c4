// The reader's findings: the status of every refusal, the route and mends of every file
// it takes, the shared row and table sizes, and the checked writer.
#include "image/bmp_load.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/test_file_name.h"

namespace mirvak {
namespace {

using testing::BmpFile;
using testing::BuildBmp;
using testing::EightBit;
using testing::GrayTable;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Each case removes its file before the next one writes, so one name can serve a whole loop.
std::string TestFile(const char* suffix) { return testing::TestFileName("bmpload_", suffix); }

TEST(BmpLoadSizes, RowStrideAndTableEntriesOfEveryDepth) {
  // A row's bits are rounded up to whole 4-byte units: 33 pixels of 1 bit need 5 bytes and take 8,
  // and 5 pixels of 24 bits need 15 and take 16. The widest 24-bit row needs 6442450941 bytes and
  // takes 6442450944, which is why width and stride are 64-bit here.
  const struct { int32_t bits; int64_t width; int64_t stride; int32_t entries; } cases[] = {
      {1, 1, 4, 2},     {1, 32, 4, 2},    {1, 33, 8, 2},     {4, 1, 4, 16},   {4, 8, 4, 16},
      {4, 9, 8, 16},    {8, 5, 8, 256},   {8, 4, 4, 256},    {16, 3, 8, 0},   {16, 2, 4, 0},
      {24, 5, 16, 0},   {24, 4, 12, 0},   {24, 2147483647, 6442450944, 0},
      {1, 2147483647, 268435456, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RowStride(c.bits, c.width), c.stride) << c.bits << " bits, width " << c.width;
    EXPECT_EQ(ColourTableEntries(c.bits), c.entries) << c.bits;
  }
  // An unsupported bit count or a width of 0 gives -1, never a usable stride. ColourTableEntries
  // instead answers 0 for an unknown depth, the same as for 16 and 24 bits, so its result alone
  // cannot tell whether a depth is supported.
  EXPECT_EQ(RowStride(32, 5), -1);
  EXPECT_EQ(RowStride(2, 5), -1);
  EXPECT_EQ(RowStride(24, 0), -1);
  EXPECT_EQ(ColourTableEntries(32), 0);
  EXPECT_EQ(ColourTableEntries(0), 0);
}

// Most cases differ from one good file in a single respect, so the status can only come from that
// change. The case with both width and height 0 fixes the order of the tests: width is judged
// first.
TEST(BmpLoadStatusOf, EveryRefusalNamesTheTestItFailed) {
  const BmpFile good = EightBit(GrayTable(256, 1));
  const std::vector<uint8_t> good_bytes = BuildBmp(good);
  auto with = [&good](auto change) { return testing::BuildChanged(good, change); };
  // Cuts the good file after n bytes, and n must not exceed its size. 13 is one byte short of the
  // 14-byte file header, and 53 one short of that header plus the 40-byte info header.
  auto first = [&good_bytes](size_t n) {
    return std::vector<uint8_t>(good_bytes.begin(), good_bytes.begin() + static_cast<long>(n));
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    BmpLoadStatus status;
  } cases[] = {
      // Every boundary at 0 or 1 on its refused side: an empty file has a size (0) and
      // is too short, width 0 is a bad width (not a stride the bit count cannot have),
      // height 0 a zero height, compression 1 compressed and bit count 0 unsupported.
      {"empty", {}, BmpLoadStatus::kTooShort},
      {"13 bytes", first(13), BmpLoadStatus::kTooShort},
      {"GIF signature", [] { std::vector<uint8_t> b(60, 0); b[0] = 'G'; b[1] = 'I'; return b; }(),
       BmpLoadStatus::kNotBmp},
      {"53 bytes", first(53), BmpLoadStatus::kNoInfoHeader},
      {"biSize 124", with([](BmpFile& f) { f.info_size = 124; }), BmpLoadStatus::kUnsupportedHeader},
      {"width -5", with([](BmpFile& f) { f.width = -5; }), BmpLoadStatus::kBadWidth},
      {"width 0", with([](BmpFile& f) { f.width = 0; }), BmpLoadStatus::kBadWidth},
      {"width 0, height 0", with([](BmpFile& f) { f.width = 0; f.height = 0; }), BmpLoadStatus::kBadWidth},
      {"height 0", with([](BmpFile& f) { f.height = 0; }), BmpLoadStatus::kZeroHeight},
      {"RLE8", with([](BmpFile& f) { f.compression = 1; }), BmpLoadStatus::kCompressed},
      {"32 bits", with([](BmpFile& f) { f.bit_count = 32; }), BmpLoadStatus::kUnsupportedBitCount},
      {"0 bits", with([](BmpFile& f) { f.bit_count = 0; }), BmpLoadStatus::kUnsupportedBitCount},
      {"one byte short", std::vector<uint8_t>(good_bytes.begin(), good_bytes.end() - 1),
       BmpLoadStatus::kTruncated},
      {"huge height", with([](BmpFile& f) { f.height = 0x7FFFFFFF; }), BmpLoadStatus::kTruncated},
      {"most negative height", with([](BmpFile& f) { f.height = INT32_MIN; }), BmpLoadStatus::kTooLarge},
  };
  for (const auto& c : cases) {
    DibImage image;
    BmpLoadReport report;
    // The returned status and the one in the report must agree, and a refused file must leave the
    // new image unloaded with no route reported.
    EXPECT_EQ(LoadBmpBytes(image, c.bytes.data(), static_cast<int64_t>(c.bytes.size()), &report), c.status)
        << c.name;
    EXPECT_EQ(report.status, c.status) << c.name;
    EXPECT_EQ(report.route, BmpPixelRoute::kNone) << c.name;
    EXPECT_EQ(image.IsLoaded(), 0) << c.name;
    EXPECT_EQ(image.adopt_source, 0) << c.name;

    const std::string path = TestFile(".bmp");
    ASSERT_TRUE(WriteFileBytes(path, c.bytes));
    // The same bytes read from disk must be refused for the same reason, so the two entry points
    // cannot drift apart.
    EXPECT_EQ(LoadBmpFile(image, path.c_str(), &report), c.status) << c.name;
    std::remove(path.c_str());
  }

  // The taken side of those boundaries: width 1, height 1 and -1 (one row, either
  // order), no compression (0) and one bit a pixel.
  const struct {
    const char* name;
    BmpFile file;
  } taken[] = {
      {"1 x 1, 24 bits", [] { BmpFile f; f.rows = {1, 2, 3, 0}; return f; }()},
      {"1 x -1, 24 bits", [] { BmpFile f; f.height = -1; f.rows = {1, 2, 3, 0}; return f; }()},
      {"1 x 1, 1 bit", [] {
         BmpFile f;
         f.bit_count = 1;
         // The row's first byte, 0x80, has only its top bit set. That bit is the leftmost pixel,
         // so the single pixel uses entry 1, white.
         f.table = {{0, 0, 0, 0}, {255, 255, 255, 0}};
         f.rows = {0x80, 0, 0, 0};
         return f;
       }()},
  };
  for (const auto& t : taken) {
    const std::vector<uint8_t> bytes = BuildBmp(t.file);
    DibImage image;
    EXPECT_EQ(LoadBmpBytes(image, bytes.data(), static_cast<int64_t>(bytes.size()), nullptr),
              BmpLoadStatus::kLoaded) << t.name;
    EXPECT_EQ(image.Width(), 1) << t.name;
    // A stored height of -1 also gives 1: the sign only tells the row order.
    EXPECT_EQ(image.Height(), 1) << t.name;
  }

  // What only the file reader meets.
  DibImage image;
  EXPECT_EQ(LoadBmpFile(image, "no_such_picture.bmp", nullptr), BmpLoadStatus::kNotAFile);
  // A directory gets the same status as a missing file.
  EXPECT_EQ(LoadBmpFile(image, ".", nullptr), BmpLoadStatus::kNotAFile);
  const std::string bare = TestFile("_bare.bmp");
  // Exactly the file header with nothing behind it. This length has a status of its own, between
  // kTooShort at 13 bytes and kNoInfoHeader at 53.
  ASSERT_TRUE(WriteFileBytes(bare, first(14)));
  EXPECT_EQ(LoadBmpFile(image, bare.c_str(), nullptr), BmpLoadStatus::kReadFailed);
  std::remove(bare.c_str());
  // A null pointer counts as too short even when the length claims 100 bytes.
  EXPECT_EQ(LoadBmpBytes(image, nullptr, 100, nullptr), BmpLoadStatus::kTooShort);
}

TEST(BmpLoadReportOf, RouteAndMendsOfTakenFiles) {
  BmpFile identity = EightBit(GrayTable(256, 1));
  BmpFile reversed = EightBit(GrayTable(256, 1));
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(255 - i);
    // Index 0 means gray 255 and index 255 means 0, so the stored bytes are not gray levels and
    // the rows have to be converted.
    reversed.table[i] = RgbQuad{v, v, v, 0};
  }
  BmpFile short_table = EightBit({{10, 10, 10, 0}, {20, 20, 20, 0}, {30, 30, 30, 0}});
  short_table.colours_used = 3;
  BmpFile gapped = EightBit(GrayTable(256, 1));
  // A picture's block holds header, table and rows without a break, so four bytes between table
  // and rows rule out using the file's bytes in place.
  gapped.gap = {0xEE, 0xEE, 0xEE, 0xEE};
  BmpFile top_down;
  top_down.width = 2;
  top_down.height = -3;
  // Two 24-bit pixels take 6 bytes, padded to 8, and three rows make 24.
  top_down.rows.assign(24, 7);
  BmpFile white_black;
  white_black.width = 3;
  white_black.height = 2;
  white_black.bit_count = 1;
  // White comes first, so a 0 bit is white. The report flags this as inverted, yet the route stays
  // in place.
  white_black.table = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  white_black.rows.assign(8, 0x40);
  BmpFile sixteen;
  sixteen.width = 3;
  sixteen.height = 2;
  sixteen.bit_count = 16;
  sixteen.rows.assign(16, 0x1F);

  // Kind 0 is one bit a pixel, 1 is gray and 2 is colour; 16-bit files therefore come out as
  // colour.
  const struct {
    const char* name;
    BmpFile file;
    BmpPixelRoute route;
    int32_t kind;
    bool top_down, short_table, pixel_gap, bilevel_inverted;
    int32_t table_entries;
  } cases[] = {
      {"identity gray", identity, BmpPixelRoute::kInPlace, 1, false, false, false, false, 256},
      {"reversed gray", reversed, BmpPixelRoute::kConverted, 1, false, false, false, false, 256},
      {"short table", short_table, BmpPixelRoute::kConverted, 1, false, true, false, false, 3},
      {"gap before rows", gapped, BmpPixelRoute::kRearranged, 1, false, false, true, false, 256},
      {"top-down 24 bits", top_down, BmpPixelRoute::kRearranged, 2, true, false, false, false, 0},
      {"white, black", white_black, BmpPixelRoute::kInPlace, 0, false, false, false, true, 2},
      {"16 bits", sixteen, BmpPixelRoute::kConverted, 2, false, false, false, false, 0},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = BuildBmp(c.file);
    DibImage image;
    BmpLoadReport report;
    ASSERT_EQ(LoadBmpBytes(image, bytes.data(), static_cast<int64_t>(bytes.size()), &report),
              BmpLoadStatus::kLoaded) << c.name;
    EXPECT_EQ(report.route, c.route) << c.name;
    EXPECT_EQ(image.Kind(), c.kind) << c.name;
    EXPECT_EQ(report.bit_count, c.file.bit_count) << c.name;
    EXPECT_EQ(report.width, c.file.width) << c.name;
    // The report gives the height without its sign: the top-down file stores -3 and reports 3,
    // with top_down set.
    EXPECT_EQ(report.height, c.file.height < 0 ? -c.file.height : c.file.height) << c.name;
    EXPECT_EQ(report.top_down, c.top_down) << c.name;
    EXPECT_EQ(report.short_table, c.short_table) << c.name;
    EXPECT_EQ(report.pixel_gap, c.pixel_gap) << c.name;
    EXPECT_EQ(report.bilevel_inverted, c.bilevel_inverted) << c.name;
    EXPECT_EQ(report.table_entries, c.table_entries) << c.name;
    // The wrapper gives the same picture.
    DibImage plain;
    // LoadFromBytes returns the block's size, or 0 on refusal, so this checks both success and
    // size.
    EXPECT_EQ(plain.LoadFromBytes(bytes.data(), static_cast<int64_t>(bytes.size())), image.BlockSize())
        << c.name;
  }
}

TEST(BmpWrite, CheckedWriterGivesSaveBmpsBytesAndReportsAFailedStream) {
  DibImage image;
  ASSERT_GT(image.Create(7, 5, 1), 0);
  // Create gives a black picture; one set pixel makes the comparison cover pixel data that is not
  // zero.
  image.Bits()[3] = 200;
  const std::string saved = TestFile("_saved.bmp");
  const std::string written = TestFile("_written.bmp");
  ASSERT_EQ(SaveBmp(image.Block(), image.BlockSize(), saved.c_str()), 1);
  std::FILE* file = std::fopen(written.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(WriteBmp(image.Block(), image.BlockSize(), file));
  // WriteBmp leaves the stream open. Buffered bytes may reach the disk only at the close, so it
  // must succeed before the file is read back.
  ASSERT_EQ(std::fclose(file), 0);
  const std::vector<uint8_t> bytes = ReadFileBytes(written);
  // File header 14, then 40 + 256 x 4 = 1064 for info header and table, then five rows of 7 pixels
  // padded to 8 bytes: 1118 in all.
  EXPECT_EQ(bytes.size(), 14u + 1064u + 8u * 5u);
  EXPECT_EQ(bytes, ReadFileBytes(saved));

  // A stream open only for reading takes no bytes.
  file = std::fopen(written.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(WriteBmp(image.Block(), image.BlockSize(), file));
  // Windows does not delete a file that is still open, so the close comes before the removal
  // below.
  std::fclose(file);
  // 39 bytes cannot hold the 40-byte info header, and the null stream means the call has to return
  // false without writing.
  EXPECT_FALSE(WriteBmp(image.Block(), 39, nullptr));
  std::remove(saved.c_str());
  std::remove(written.c_str());
}

}  // namespace
}  // namespace mirvak
