// The BMP reader and writer: round trips, normalisation, layout mends and refusals.
#include "image/bmp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/test_file_name.h"
#include "tests/support/image_invariant.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace mirvak {
namespace {

using testing::BmpFile;
using testing::BuildBmp;
using testing::EightBit;
using testing::GrayTable;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The shared prefix and the caller's suffix go to the helper in tests/support, so the tests here
// don't build file names themselves.
std::string TestFile(const char* suffix) { return testing::TestFileName("bmp_", suffix); }

// A small, odd-sized, asymmetric picture of the kind: every byte differs by position.
void Paint(DibImage& image) {
  // Only bytes that hold pixels are written; row padding keeps what Create left there. One row up
  // adds 31 and one byte along adds 7, so a reader that slips by a row or a byte gets other
  // values: row 1, byte 0 is 32, row 0, byte 1 is 8. Sums above 255 wrap in the cast.
  for (int32_t y = 0; y < image.Height(); ++y) {
    // A colour pixel takes three bytes and a gray one takes one. Two-level rows pack eight pixels
    // to a byte, rounded up, so width 7 needs one byte and width 9 needs two.
    const int32_t row_bytes = image.Kind() == 2 ? 3 * image.Width()
                            : image.Kind() == 1 ? image.Width() : (image.Width() + 7) / 8;
    for (int32_t i = 0; i < row_bytes; ++i) {
      image.Bits()[y * image.Stride() + i] = static_cast<uint8_t>(y * 31 + i * 7 + 1);
    }
  }
}

// Loads through the memory entry point and checks the result against the image's state, for
// refusals as well as successes. The checks are EXPECT because gtest's ASSERT macros return
// without a value, which a function returning int32_t does not allow.
int32_t LoadBytes(DibImage& image, const std::vector<uint8_t>& bytes) {
  const int32_t result = image.LoadFromBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(testing::LoadResultBreach(result, image), "");
  return result;
}

// Saves, reloads and checks the reload is byte-identical; returns the file's bytes.
std::vector<uint8_t> RoundTrip(const DibImage& image, const std::string& path) {
  // Uses EXPECT throughout because the function returns a value. The file stays on disk
  // afterwards, so a caller can still inspect it and has to remove it itself.
  EXPECT_EQ(SaveBmp(image.Block(), image.BlockSize(), path.c_str()), 1);
  DibImage reloaded;
  const int32_t result = reloaded.LoadFromFile(path.c_str());
  // A successful load returns the size of the block, which for a file written by SaveBmp must
  // equal the size that was saved.
  EXPECT_EQ(result, image.BlockSize());
  EXPECT_EQ(testing::LoadResultBreach(result, reloaded), "");
  EXPECT_EQ(reloaded.Kind(), image.Kind());
  EXPECT_EQ(reloaded.Stride(), image.Stride());
  EXPECT_EQ(reloaded.adopt_source, 0);
  EXPECT_EQ(reloaded.borrowed, 0);
  // Comparing only when the sizes agree keeps memcmp from running past the end of a shorter
  // reloaded block.
  if (reloaded.BlockSize() == image.BlockSize()) {
    EXPECT_EQ(0, std::memcmp(reloaded.Block(), image.Block(), static_cast<size_t>(image.BlockSize())));
  }
  return ReadFileBytes(path);
}

// Reads a little-endian 32-bit number; at + 3 must lie inside the vector. The top byte is widened
// to unsigned before its shift, since a byte of 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(BmpRoundTrip, EveryKindComesBackByteForByte) {
  // The expected offset is the 14-byte file header, the 40-byte info header and the table: two
  // entries of 4 bytes give 62, 256 entries give 1078, and colour without a table gives 54.
  const struct { int32_t kind; uint32_t off_bits; } kinds[] = {{0, 62}, {1, 1078}, {2, 54}};
  for (const auto& k : kinds) {
    DibImage image;
    // Seven pixels never fill a row to a multiple of four bytes: the rows are 1, 7 and 21 bytes
    // long and are stored as 4, 8 and 24. Padding is therefore part of the comparison for each
    // kind.
    ASSERT_GT(image.Create(7, 5, k.kind), 0);
    Paint(image);
    // Only entry 1 is set. A white entry 0 would make the reader swap the levels and invert the
    // bits, and the reload would no longer match byte for byte.
    if (k.kind == 0) image.Palette()[1] = RgbQuad{255, 255, 255, 0};
    const std::vector<uint8_t> file = RoundTrip(image, TestFile(std::to_string(k.kind).c_str()));
    // The file is the block with 14 bytes of file header in front. This has to be an ASSERT,
    // because the lines below index into the header.
    ASSERT_EQ(file.size(), static_cast<size_t>(image.BlockSize()) + 14);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), file.size()) << "bfSize";
    EXPECT_EQ(Le32(file, 6), 0u) << "reserved";
    EXPECT_EQ(Le32(file, 10), k.off_bits) << "bfOffBits";
  }
}

TEST(BmpRoundTrip, SaveRefusesWhatItCannotWrite) {
  DibImage image;
  ASSERT_GT(image.Create(2, 2, 2), 0);
  // Three separate refusals: a folder that does not exist, a null block with a plausible size, and
  // a block of 39 bytes, one less than its 40-byte header needs.
  EXPECT_EQ(SaveBmp(image.Block(), image.BlockSize(), "no_such_directory/x.bmp"), 0);
  EXPECT_EQ(SaveBmp(nullptr, 100, TestFile(".bmp").c_str()), 0);
  EXPECT_EQ(SaveBmp(image.Block(), 39, TestFile(".bmp").c_str()), 0);
}

TEST(BmpRoundTrip, JapaneseFileNameLoadsAndSaves) {
  DibImage image;
  ASSERT_GT(image.Create(5, 3, 2), 0);
  Paint(image);
  const std::string path = u8"写真_ミルヴァク_テスト.bmp";
  RoundTrip(image, path);
#ifdef _WIN32
  // The name on disk is the real one, not the UTF-8 bytes read in another code page.
  WIN32_FIND_DATAW found;
  // The wide-character lookup does not depend on any code page, so it finds the file only if the
  // UTF-8 path was turned into the right name on saving. It must run before the file is removed
  // below.
  HANDLE handle = FindFirstFileW(L"写真_ミルヴァク_テスト.bmp", &found);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  FindClose(handle);
  // 65001 is UTF-8 as the active code page of the process, which is what narrow-character Windows
  // calls use to read a path.
  EXPECT_EQ(GetACP(), 65001u);
#endif
  std::remove(path.c_str());
}

TEST(BmpNormalise, IdentityGrayIsAdoptedAndTrailingBytesIgnored) {
  BmpFile f = EightBit(GrayTable(256, 1));
  f.trailing = {1, 2, 3};
  DibImage image;
  // 40 header bytes and 1024 table bytes make 1064, and three rows of 5 pixels padded to 8 add 24.
  // The result is 1088, so the three trailing bytes count for nothing.
  ASSERT_EQ(LoadBytes(image, BuildBmp(f)), 1064 + 8 * 3);
  EXPECT_EQ(image.Kind(), 1);
  EXPECT_EQ(image.Stride(), 8);
  // Table and pixels must point into the image's own block, the table right behind the header and
  // the pixels right behind its 256 entries.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(image.Palette()), image.Block() + 40);
  EXPECT_EQ(image.Bits(), image.Block() + 1064);
  EXPECT_EQ(image.Bits()[8 + 2], 7);
}

TEST(BmpNormalise, IndexedAndSixteenBitPixelsBecomeTheirKind) {
  DibImage image;
  // Reversed gray ramp: a new gray image of 255 - index.
  std::vector<RgbQuad> reversed;
  // Entry i is gray 255 - i, so the table is all gray but not the identity ramp. The pixels have
  // to be translated: the index 14 at row 2, x 4 becomes 241, and the table is replaced by the
  // plain ramp.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(255 - i);
    reversed.push_back(RgbQuad{v, v, v, 0});
  }
  ASSERT_EQ(LoadBytes(image, BuildBmp(EightBit(reversed))), 1064 + 8 * 3);
  EXPECT_EQ(image.Kind(), 1);
  EXPECT_EQ(image.Palette()[3].rgbBlue, 3) << "a new block carries the ramp table";
  EXPECT_EQ(image.Bits()[2 * 8 + 4], 255 - 14);

  // Colour 8-bit table: a colour image, channels from the entry.
  std::vector<RgbQuad> colours;
  // Red is 200 in each entry while green is half of blue, so no entry is gray. The result has
  // three bytes per pixel and no table, and its 15-byte rows are padded to 16.
  for (int i = 0; i < 256; ++i) {
    colours.push_back(RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), 200, 0});
  }
  ASSERT_EQ(LoadBytes(image, BuildBmp(EightBit(colours))), 40 + 16 * 3);
  EXPECT_EQ(image.Kind(), 2);
  EXPECT_EQ(image.Palette(), nullptr);
  const uint8_t* px = image.Bits() + 16 + 3 * 3;  // row 1, x 3: index 8
  EXPECT_EQ(px[0], 8);
  EXPECT_EQ(px[1], 4);
  EXPECT_EQ(px[2], 200);

  // 4-bit, 16-step gray table: gray of 17 * index; high nibble first.
  BmpFile four;
  four.width = 3;
  four.height = 2;
  four.bit_count = 4;
  four.table = GrayTable(16, 17);
  // The first row holds the indices 1, 2, 3 and the second 15, 0, 14; the low nibble of the second
  // byte lies beyond width 3. Times 17 that gives 17, 34, 51 and 255, 0, 238.
  four.rows = {0x12, 0x30, 0, 0, 0xF0, 0xE0, 0, 0};
  ASSERT_EQ(LoadBytes(image, BuildBmp(four)), 1064 + 4 * 2);
  EXPECT_EQ(image.Kind(), 1);
  const uint8_t expected_gray[] = {17, 34, 51, 0, 255, 0, 238, 0};
  EXPECT_EQ(0, std::memcmp(image.Bits(), expected_gray, 8));

  // One coloured entry anywhere turns the 4-bit picture into colour.
  four.table[9] = RgbQuad{1, 2, 3, 0};
  // The third pixel of the first row now uses index 9, so the coloured entry shows up in the
  // pixels as 1, 2, 3 in blue, green, red order.
  four.rows[1] = 0x90;
  ASSERT_EQ(LoadBytes(image, BuildBmp(four)), 40 + 12 * 2);
  EXPECT_EQ(image.Kind(), 2);
  const uint8_t expected_colour[] = {17, 17, 17, 34, 34, 34, 1, 2, 3};
  EXPECT_EQ(0, std::memcmp(image.Bits(), expected_colour, 9));

  // 16-bit 5-5-5: bit 15 ignored.
  BmpFile sixteen;
  sixteen.width = 3;
  sixteen.height = 1;
  sixteen.bit_count = 16;
  // The little-endian words are 0x7FFF, 0x001F and 0xFC00: white, blue, and red with bit 15 set.
  // Each 5-bit channel is multiplied by 8, so the full value 31 becomes 248 and not 255.
  sixteen.rows = {0xFF, 0x7F, 0x1F, 0x00, 0x00, 0xFC, 0, 0};
  ASSERT_EQ(LoadBytes(image, BuildBmp(sixteen)), 40 + 12);
  const uint8_t expected16[] = {248, 248, 248, 248, 0, 0, 0, 0, 248};
  EXPECT_EQ(0, std::memcmp(image.Bits(), expected16, 9));
}

TEST(BmpNormalise, TwoLevelTablesAreBlackThenWhite) {
  const struct {
    RgbQuad entry0, entry1;
    bool inverted;
  } cases[] = {
      {{255, 255, 255, 0}, {0, 0, 0, 0}, true},      // white, black
      {{0, 0, 0, 0}, {255, 255, 255, 0}, false},     // black, white
      {{0, 255, 255, 0}, {255, 0, 0, 0}, false},     // yellow: only blue is looked at
      {{255, 255, 255, 7}, {255, 255, 255, 9}, true},  // white, white
  };
  for (const auto& c : cases) {
    BmpFile f;
    f.width = 9;
    f.height = 2;
    f.bit_count = 1;
    f.table = {c.entry0, c.entry1};
    // At width 9 only the first byte and the top bit of the second are pixels. The other bits are
    // padding, and some are set on purpose to show that the inversion, or the plain copy, covers
    // whole rows.
    f.rows = {0xA5, 0x80, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x01};
    DibImage image;
    ASSERT_EQ(LoadBytes(image, BuildBmp(f)), 48 + 8);
    ASSERT_EQ(image.Kind(), 0);
    const RgbQuad* t = image.Palette();
    if (c.inverted) {
      // ORing the channels gives 0 only if all are black, and ANDing them gives 255 only if all
      // are white. The white, white case thus also ends up as black then white.
      EXPECT_EQ(t[0].rgbBlue | t[0].rgbGreen | t[0].rgbRed, 0);
      EXPECT_EQ(t[1].rgbBlue & t[1].rgbGreen & t[1].rgbRed, 255);
      EXPECT_EQ(t[0].rgbReserved, c.entry0.rgbReserved) << "reserved bytes untouched";
      for (size_t i = 0; i < f.rows.size(); ++i) EXPECT_EQ(image.Bits()[i], static_cast<uint8_t>(~f.rows[i])) << i;
    } else {
      EXPECT_EQ(0, std::memcmp(t, f.table.data(), 8));
      EXPECT_EQ(0, std::memcmp(image.Bits(), f.rows.data(), 8));
    }
  }
}

// The reader's table rules, one small file each, with every byte of the result.
struct ReadCase {
  const char* name;
  BmpFile file;
  int32_t kind;
  int32_t block_size;
  std::vector<uint8_t> table;   // leading bytes of the result's table; empty: none checked
  std::vector<uint8_t> pixels;  // the whole pixel area, bottom row first, padding included
};

// Fills in only the fields the table cases vary; the rest keep the builder's defaults. The rows
// are given as stored in the file, padding included. A colours_used of 0 stands for a full table
// in the BMP format, so short tables pass their count.
BmpFile Small(int32_t width, int32_t height, uint16_t bit_count, std::vector<RgbQuad> table,
              std::vector<uint8_t> rows, uint32_t colours_used = 0) {
  BmpFile f;
  f.width = width;
  f.height = height;
  f.bit_count = bit_count;
  f.table = std::move(table);
  f.rows = std::move(rows);
  f.colours_used = colours_used;
  return f;
}

// Works on its own copy of the table, so the caller's stays unchanged; at must be below the
// table's size.
std::vector<RgbQuad> WithEntry(std::vector<RgbQuad> table, size_t at, RgbQuad entry) {
  table[at] = entry;
  return table;
}

TEST(BmpNormalise, TableRulesGiveTheseBytes) {
  const uint8_t E = 0xEE;  // row padding in the file, never a pixel
  const std::vector<uint8_t> two_rows_1bit = {0xA5, 0x80, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x01};
  const std::vector<uint8_t> two_rows_1bit_inverted = {0x5A, 0x7F, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFE};
  // Block sizes are 1064 for gray, 40 for colour and 48 for two levels, plus the padded rows. In
  // the first case 0xA7 gives its high nibble, 10 * 17 = 170, and the low nibble is dropped. Gray
  // and colour results have zero padding, so any 0xEE or other filler copied from the file would
  // show.
  const ReadCase cases[] = {
      // 4-bit rows of widths 1 more than a multiple of 8: the last pixel is a lone
      // high nibble, and the next row starts after the padding.
      {"4-bit width 1", Small(1, 2, 4, GrayTable(16, 17), {0xA7, 0x11, 0x22, 0x33, 0x5F, 0x44, 0x55, 0x66}),
       1, 1064 + 4 * 2, {}, {170, 0, 0, 0, 85, 0, 0, 0}},
      {"4-bit width 9",
       Small(9, 2, 4, GrayTable(16, 17),
             {0x01, 0x23, 0x45, 0x67, 0x8F, E, E, E, 0xFE, 0xDC, 0xBA, 0x98, 0x70, E, E, E}),
       1, 1064 + 12 * 2, {},
       {0, 17, 34, 51, 68, 85, 102, 119, 136, 0, 0, 0, 255, 238, 221, 204, 187, 170, 153, 136, 119, 0, 0, 0}},
      {"4-bit width 17",
       Small(17, 2, 4, GrayTable(16, 16),
             {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x5F, E, E, E,
              0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0xA0, E, E, E}),
       1, 1064 + 20 * 2, {},
       {0,  16, 32, 48, 64, 80, 96,  112, 128, 144, 160, 176, 192, 208, 224, 240, 80,  0, 0, 0,
        16, 0,  48, 32, 80, 64, 112, 96,  144, 128, 176, 160, 208, 192, 240, 224, 160, 0, 0, 0}},
      // Blue = green but red different, or blue = red but green different: colour.
      {"4-bit reds on gray", Small(2, 1, 4, WithEntry(GrayTable(16, 17), 3, {51, 51, 200, 0}), {0x30, E, E, E}),
       2, 40 + 8, {}, {51, 51, 200, 0, 0, 0, 0, 0}},
      {"8-bit blue = red, green different",
       Small(3, 1, 8, WithEntry(GrayTable(256, 1), 200, {200, 90, 200, 0}), {200, 5, 199, E}),
       2, 40 + 12, {}, {200, 90, 200, 5, 5, 5, 199, 199, 199, 0, 0, 0}},
      // The 4-bit ramp 0..15 is its own index, yet it becomes a new 8-bit gray image.
      {"4-bit identity ramp", Small(3, 1, 4, GrayTable(16, 1), {0x0F, 0x70, E, E}),
       1, 1064 + 4, {0, 0, 0, 0, 1, 1, 1, 0, 2, 2, 2, 0}, {0, 15, 7, 0}},
      // Two levels: only the blue byte of entry 0 decides.
      {"1-bit entry 0 black", Small(9, 2, 1, {{0, 0, 0, 0}, {10, 20, 30, 0}}, two_rows_1bit),
       0, 48 + 8, {0, 0, 0, 0, 10, 20, 30, 0}, two_rows_1bit},
      {"1-bit entry 0 yellow", Small(9, 2, 1, {{0, 255, 255, 0}, {255, 0, 0, 0}}, two_rows_1bit),
       0, 48 + 8, {0, 255, 255, 0, 255, 0, 0, 0}, two_rows_1bit},
      {"1-bit entry 0 blue", Small(9, 2, 1, {{255, 0, 0, 0}, {0, 0, 0, 0}}, two_rows_1bit),
       0, 48 + 8, {0, 0, 0, 0, 255, 255, 255, 0}, two_rows_1bit_inverted},
      {"1-bit entry 0 gray", Small(9, 2, 1, {{128, 128, 128, 5}, {7, 7, 7, 9}}, two_rows_1bit),
       0, 48 + 8, {0, 0, 0, 5, 255, 255, 255, 9}, two_rows_1bit_inverted},
      // A one-entry table (biClrUsed 1): the missing entries are black.
      {"1-bit one entry", Small(9, 1, 1, {{0, 0, 255, 0}}, {0xA5, 0x80, 0x00, 0x00}, 1),
       0, 48 + 4, {0, 0, 255, 0, 0, 0, 0, 0}, {0xA5, 0x80, 0x00, 0x00}},
      {"4-bit one entry", Small(3, 1, 4, {{200, 200, 200, 0}}, {0x01, 0x00, E, E}, 1),
       1, 1064 + 4, {0, 0, 0, 0, 1, 1, 1, 0}, {200, 0, 200, 0}},
      {"8-bit one entry", Small(2, 1, 8, {{10, 20, 30, 0}}, {0, 1, E, E}, 1),
       2, 40 + 8, {}, {10, 20, 30, 0, 0, 0, 0, 0}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    DibImage image;
    ASSERT_EQ(LoadBytes(image, BuildBmp(c.file)), c.block_size);
    EXPECT_EQ(image.Kind(), c.kind);
    EXPECT_EQ(image.Width(), c.file.width);
    EXPECT_EQ(image.Height(), c.file.height);
    // The sizes must agree before the pixels are copied out below, or the range could run past the
    // block.
    ASSERT_EQ(static_cast<size_t>(image.Stride()) * static_cast<size_t>(image.Height()), c.pixels.size());
    EXPECT_EQ(std::vector<uint8_t>(image.Bits(), image.Bits() + c.pixels.size()), c.pixels);
    // Colour results have no table at all, so their cases leave this list empty; a few gray cases
    // do so because only their pixels matter.
    if (!c.table.empty()) {
      ASSERT_NE(image.Palette(), nullptr);
      const auto* table = reinterpret_cast<const uint8_t*>(image.Palette());
      EXPECT_EQ(std::vector<uint8_t>(table, table + c.table.size()), c.table);
    }
  }
}

TEST(BmpLayout, ShortTableAndOffsetRowsAreReadWhereTheFileSays) {
  // 8-bit with three entries: indices past the table read as black.
  BmpFile f = EightBit({{10, 10, 10, 0}, {20, 20, 20, 0}, {30, 30, 30, 0}});
  f.colours_used = 3;
  DibImage image;
  // The file has three entries, but the block gets all 256, hence 1064. The first row's indices 0
  // to 4 read as 10, 20, 30 and then 0 for the two past the table.
  ASSERT_EQ(LoadBytes(image, BuildBmp(f)), 1064 + 8 * 3);
  EXPECT_EQ(image.Kind(), 1);
  const uint8_t row0[] = {10, 20, 30, 0, 0};
  EXPECT_EQ(0, std::memcmp(image.Bits(), row0, 5));
  EXPECT_EQ(image.Header()->biClrUsed, 0u) << "the block carries its full table";

  // Full table, a gap, rows where bfOffBits points.
  BmpFile gapped = EightBit(GrayTable(256, 1));
  gapped.gap = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(LoadBytes(image, BuildBmp(gapped)), 1064 + 8 * 3);
  // Row 1, x 1 holds index 6. A reader that ignored the offset and began right behind the table
  // would start six bytes early and find 3 here.
  EXPECT_EQ(image.Bits()[8 + 1], 6);

  // A colour table stored before 24-bit rows.
  BmpFile colour;
  colour.width = 2;
  colour.height = 2;
  colour.bit_count = 24;
  colour.colours_used = 2;
  colour.table = {{1, 1, 1, 0}, {2, 2, 2, 0}};
  colour.rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  colour.off_bits = 14 + 40 + 8;
  // The 8 table bytes are skipped and not carried over, so the block is the header and two 8-byte
  // rows, 56 bytes.
  ASSERT_EQ(LoadBytes(image, BuildBmp(colour)), 40 + 8 * 2);
  EXPECT_EQ(image.Bits()[0], 1);
  EXPECT_EQ(image.Bits()[8], 7);

  // bfOffBits outside the file is not believed.
  BmpFile stray = EightBit(GrayTable(256, 1));
  stray.off_bits = 0x7FFFFFF0;
  ASSERT_EQ(LoadBytes(image, BuildBmp(stray)), 1064 + 8 * 3);
  // With an unusable offset the rows are taken from right behind the table, so the pixels match
  // those of an ordinary file.
  EXPECT_EQ(image.Bits()[8 + 2], 7);
}

TEST(BmpLayout, TopDownFilesBecomeBottomUpWithPositiveHeight) {
  BmpFile f;
  f.width = 2;
  // A negative height marks a file whose first row is the top of the picture. The image stores the
  // bottom row first, so the rows swap places and the height turns positive.
  f.height = -3;
  f.bit_count = 24;
  f.rows = {1, 1, 1, 1, 1, 1, 0, 0, 2, 2, 2, 2, 2, 2, 0, 0, 3, 3, 3, 3, 3, 3, 0, 0};
  DibImage image;
  ASSERT_EQ(LoadBytes(image, BuildBmp(f)), 40 + 8 * 3);
  EXPECT_EQ(image.Height(), 3);
  EXPECT_EQ(image.Bits()[0], 3) << "the file's last row is the picture's bottom";
  EXPECT_EQ(image.Bits()[16], 1);

  // A top-down two-level file keeps the inversion rule.
  BmpFile bilevel;
  bilevel.width = 1;
  bilevel.height = -2;
  bilevel.bit_count = 1;
  bilevel.table = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  bilevel.rows = {0x80, 0, 0, 0, 0x00, 0, 0, 0};
  ASSERT_EQ(LoadBytes(image, BuildBmp(bilevel)), 48 + 8);
  // The flip and the inversion both apply: the file's last row, 0x00, comes first as 0xFF, and its
  // first row, 0x80, follows as 0x7F.
  EXPECT_EQ(image.Bits()[0], 0xFF);
  EXPECT_EQ(image.Bits()[4], 0x7F);
}

TEST(BmpReject, MalformedFilesFailAndLeaveTheOldPicture) {
  const BmpFile good = EightBit(GrayTable(256, 1));
  const std::vector<uint8_t> good_bytes = BuildBmp(good);
  // Changes a field before the file is built, for cases that describe a whole file with a wrong
  // header value.
  auto with = [&good](auto change) {
    BmpFile f = good;
    change(f);
    return BuildBmp(f);
  };
  // Overwrites bytes of the finished file at a fixed position, without changing its length; the
  // new bytes must fit inside it.
  auto patched = [&good_bytes](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good_bytes;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  // The cuts sit at the edges of the headers: 13 is one short of the file header, and 53 one short
  // of both headers together. The huge sizes would overflow 32-bit size arithmetic, and INT32_MIN
  // has no positive counterpart, so it cannot simply be negated like another top-down height.
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"13 bytes", std::vector<uint8_t>(good_bytes.begin(), good_bytes.begin() + 13)},
      {"14 bytes", std::vector<uint8_t>(good_bytes.begin(), good_bytes.begin() + 14)},
      {"BA", patched(0, {'B', 'A'})},
      {"MB", patched(0, {'M', 'B'})},
      {"15 bytes", std::vector<uint8_t>(good_bytes.begin(), good_bytes.begin() + 15)},
      {"53 bytes", std::vector<uint8_t>(good_bytes.begin(), good_bytes.begin() + 53)},
      {"biSize 108", with([](BmpFile& f) { f.info_size = 108; })},
      {"biSize 124", with([](BmpFile& f) { f.info_size = 124; })},
      {"RLE8", with([](BmpFile& f) { f.compression = 1; })},
      {"RLE4", with([](BmpFile& f) { f.compression = 2; })},
      {"width 0", with([](BmpFile& f) { f.width = 0; })},
      {"width -5", with([](BmpFile& f) { f.width = -5; })},
      {"height 0", with([](BmpFile& f) { f.height = 0; })},
      {"32 bits", with([](BmpFile& f) { f.bit_count = 32; })},
      {"2 bits", with([](BmpFile& f) { f.bit_count = 2; })},
      {"one byte short", std::vector<uint8_t>(good_bytes.begin(), good_bytes.end() - 1)},
      {"huge width", with([](BmpFile& f) { f.width = 0x7FFFFFFF; })},
      {"huge height", with([](BmpFile& f) { f.height = 0x7FFFFFFF; })},
      {"most negative height", with([](BmpFile& f) { f.height = INT32_MIN; })},
      {"short table without its rows", with([](BmpFile& f) { f.colours_used = 2; f.rows.resize(10); f.table.resize(2); })},
  };
  for (const auto& [name, bytes] : cases) {
    DibImage image;
    // The old picture is 3 wide and the corpus file is 5, so the width check below would notice a
    // header that was replaced by a refused load.
    ASSERT_GT(image.Create(3, 2, 2), 0);
    uint8_t* const old_block = image.Block();
    EXPECT_EQ(LoadBytes(image, bytes), 0) << name;
    EXPECT_EQ(testing::InvariantBreach(image), "") << name;
    EXPECT_EQ(image.Block(), old_block) << name;
    EXPECT_EQ(image.Width(), 3) << name;
    EXPECT_EQ(image.adopt_source, 0) << name;
    EXPECT_EQ(image.borrowed, 0) << name;

    // The file reader takes the same road.
    const std::string path = TestFile(".bmp");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    // The same image is used again, so the block must survive two refusals in a row, one from
    // memory and one from a file.
    EXPECT_EQ(image.LoadFromFile(path.c_str()), 0) << name;
    EXPECT_EQ(testing::InvariantBreach(image), "") << name;
    EXPECT_EQ(image.Block(), old_block) << name;
    std::remove(path.c_str());
  }
}

TEST(BmpReject, MissingFilesAndDirectoriesFail) {
  DibImage image;
  EXPECT_EQ(image.LoadFromFile("no_such_picture.bmp"), 0);
  EXPECT_EQ(image.LoadFromFile("."), 0);
  EXPECT_EQ(image.LoadFromFile(""), 0);
  // A null path must be refused with 0 like any other unusable one. The image was empty from the
  // start, so after all four refusals it must still count as not loaded and satisfy the invariant.
  EXPECT_EQ(image.LoadFromFile(nullptr), 0);
  EXPECT_EQ(image.IsLoaded(), 0);
  EXPECT_EQ(image.adopt_source, 0);
  EXPECT_EQ(testing::InvariantBreach(image), "");
}

}  // namespace
}  // namespace mirvak
