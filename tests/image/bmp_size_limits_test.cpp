// The reader against hostile headers: widths and heights near the points where a row's
// bytes or the rows' total leave 32 or 64 bits, in both row orders and every bit count,
// against files far too short for them; and a plane count GDI would refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/image_invariant.h"

#ifdef _WIN32
#include <windows.h>

#include "tests/support/win32_test_support.h"
#endif

namespace mirvak {
namespace {

using testing::BmpFile;
using testing::BuildBmp;
using testing::WriteFileBytes;

// Bytes a file needs after its 14-byte header, by the format's own rule: the 40-byte
// header, the full table and |height| rows. Worked out here with the compiler's checked
// arithmetic, apart from the reader's own helper. false when it does not fit 64 bits.
bool NeededBytes(int32_t bit_count, int32_t width, int64_t height, uint64_t& needed) {
  const uint64_t w = static_cast<uint32_t>(width);
  uint64_t row = 0;
  switch (bit_count) {
    case 1: row = (w + 31) / 32 * 4; break;
    case 4: row = ((w + 1) / 2 + 3) / 4 * 4; break;
    case 8: row = (w + 3) / 4 * 4; break;
    case 16: row = (2 * w + 3) / 4 * 4; break;
    default: row = (3 * w + 3) / 4 * 4; break;
  }
  const uint64_t table = bit_count <= 8 ? 4u << bit_count : 0;
  uint64_t rows = 0;
  if (__builtin_mul_overflow(row, static_cast<uint64_t>(height < 0 ? -height : height), &rows)) return false;
  return !__builtin_add_overflow(rows, 40 + table, &needed);
}

std::vector<uint8_t> FileOf(int32_t bit_count, int32_t width, int32_t height, size_t pixel_bytes) {
  BmpFile f;
  f.width = width;
  f.height = height;
  f.bit_count = static_cast<uint16_t>(bit_count);
  if (bit_count <= 8) f.table.assign(size_t{1} << bit_count, RgbQuad{9, 9, 9, 0});
  for (size_t i = 0; i < pixel_bytes; ++i) f.rows.push_back(static_cast<uint8_t>(i * 29 + 3));
  return BuildBmp(f);
}

TEST(BmpSizeLimits, ExtremeWidthAndHeightTogetherAgainstShortFiles) {
  const int32_t widths[] = {1, 2, 1 << 15, 1 << 16,
                            715827881, 715827882, 715827883,    // 3w + 3 passes 2^31
                            1073741822, 1073741823, 1073741824,  // 2w + 3 passes 2^31
                            2147483616, 2147483617,              // w + 31 passes 2^31
                            2147483645, 2147483646, 2147483647};
  const int64_t heights[] = {1, 2, 1 << 15, 1 << 16, 1431655765, 2147483522, 2147483632, 2147483647};
  const int32_t bit_counts[] = {1, 4, 8, 16, 24};
  int accepted = 0;
  int refused = 0;
  for (const int32_t bit_count : bit_counts) {
    for (const int32_t width : widths) {
      for (const int64_t magnitude : heights) {
        for (const int64_t height : {magnitude, -magnitude}) {
          for (const size_t pixel_bytes : {size_t{10}, size_t{64}}) {
            const std::vector<uint8_t> bytes =
                FileOf(bit_count, width, static_cast<int32_t>(height), pixel_bytes);
            uint64_t needed = 0;
            const bool fits = NeededBytes(bit_count, width, height, needed) && needed <= bytes.size() - 14;
            DibImage image;
            ASSERT_NE(image.Create(3, 2, kPixelColour), 0);
            const uint8_t* const before = image.Block();
            const int32_t size = image.LoadFromBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
            SCOPED_TRACE(::testing::Message() << bit_count << " bits, " << width << " x " << height
                                              << ", " << bytes.size() << " bytes");
            ASSERT_EQ(testing::LoadResultBreach(size, image), "");
            if (!fits) {
              ASSERT_EQ(size, 0);
              ASSERT_EQ(image.Block(), before);
              ASSERT_EQ(image.Width(), 3);
              ++refused;
              continue;
            }
            // Only pictures whose rows the file really holds get through, and their
            // block is exactly header, table and rows.
            const int32_t kind = image.Kind();
            ASSERT_GE(kind, 0);
            ASSERT_EQ(size, image.BlockSize());
            ASSERT_EQ(image.Height(), height < 0 ? -height : height);
            ASSERT_EQ(image.Stride(), KindStride(kind, width));
            ASSERT_EQ(static_cast<int64_t>(size),
                      KindPixelOffset(kind) + KindStride(kind, width) * image.Height());
            ++accepted;
          }
        }
      }
    }
  }
  // The table holds both outcomes: tiny pictures fit even the short files.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 2000);
}

TEST(BmpSizeLimits, HeightAtMinusTwoToTheThirtyOneIsRefused) {
  for (const int32_t bit_count : {1, 4, 8, 16, 24}) {
    const std::vector<uint8_t> bytes = FileOf(bit_count, 1, INT32_MIN, 64);
    DibImage image;
    EXPECT_EQ(image.LoadFromBytes(bytes.data(), static_cast<int64_t>(bytes.size())), 0) << bit_count;
    EXPECT_EQ(image.IsLoaded(), 0);
  }
}

// Two files of 64 bytes whose 64-bit row products wrap: bottom-up (the product passes
// 2^63) and top-down (it used to wrap a 32-bit row flip). Through both entry points.
TEST(BmpSizeLimits, CraftedSixtyFourByteFilesAreRefused) {
  struct Crafted {
    int32_t width;
    int32_t height;
  };
  for (const Crafted c : {Crafted{2147483645, 2147483522}, Crafted{2147483646, -2147483632}}) {
    const std::vector<uint8_t> bytes = FileOf(24, c.width, c.height, 10);
    ASSERT_EQ(bytes.size(), 64u);
    DibImage image;
    EXPECT_EQ(image.LoadFromBytes(bytes.data(), 64), 0);
    const std::string path = "bmp_crafted_" + std::to_string(c.width) + ".bmp";
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    EXPECT_EQ(image.LoadFromFile(path.c_str()), 0);
    EXPECT_EQ(image.IsLoaded(), 0);
    std::remove(path.c_str());
  }
}

TEST(BmpSizeLimits, BlockSizesBeyondThirtyTwoBitsAreNotComputed) {
  // 24-bit rows of 2147483647 pixels take 6442450944 bytes; two of them do not fit.
  EXPECT_EQ(KindStride(kPixelColour, 2147483647), 6442450944);
  EXPECT_EQ(KindBlockSize(kPixelColour, 2147483647, 2147483647), -1);
  EXPECT_EQ(KindBlockSize(kPixelGray, 65536, 32768), -1);       // exactly 2^31 bytes of rows
  EXPECT_EQ(KindBlockSize(kPixelGray, 65536, 32767), 2147419176);  // 1064 + 65536 x 32767
  EXPECT_EQ(RowsBlockSize(40, 3, 5, 55), 55);
  EXPECT_EQ(RowsBlockSize(40, 3, 5, 54), -1);
  EXPECT_EQ(RowsBlockSize(40, 6442450944, 2147483647, INT64_MAX), -1);
  EXPECT_EQ(RowsBlockSize(41, 0, 5, 40), -1);
  DibImage image;
  EXPECT_EQ(image.Create(2147483647, 2147483647, kPixelColour), 0);
  EXPECT_EQ(image.Create(65536, 32768, kPixelGray), 0);
  EXPECT_EQ(image.IsLoaded(), 0);
}

// Files whose biPlanes is not 1 are adopted with a plane count of 1, so GDI draws them;
// the other stored fields stay as they are.
TEST(BmpPlanes, AdoptedBlocksCarryOnePlane) {
  struct Case {
    int32_t bit_count;
    uint16_t planes;
  };
  for (const Case c : {Case{24, 0}, Case{24, 3}, Case{8, 0}, Case{1, 0}}) {
    BmpFile f;
    f.width = 2;
    f.height = 2;
    f.bit_count = static_cast<uint16_t>(c.bit_count);
    if (c.bit_count == 8) f.table = testing::GrayTable(256, 1);
    if (c.bit_count == 1) f.table = {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
    f.rows.assign(c.bit_count == 24 ? 16 : 8, 0xC8);
    std::vector<uint8_t> bytes = BuildBmp(f);
    bytes[26] = static_cast<uint8_t>(c.planes);
    bytes[27] = 0;
    bytes[38] = 0x5A;  // biXPelsPerMeter: stays as stored
    DibImage image;
    ASSERT_NE(image.LoadFromBytes(bytes.data(), static_cast<int64_t>(bytes.size())), 0) << c.bit_count;
    // Adopted in place: the block is the file's own bytes after its header.
    EXPECT_EQ(image.Header()->biPlanes, 1) << c.bit_count;
    EXPECT_EQ(image.Header()->biXPelsPerMeter, 0x5A) << c.bit_count;
#ifdef _WIN32
    if (c.bit_count != 24) continue;
    // GDI draws the picture: 0xC8 in every channel of the 2 x 2 picture.
    BITMAPINFO info = testing::ThirtyTwoBitInfo(2, 2, false);
    void* pixels = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, section);
    const int lines = StretchDIBits(memory, 0, 0, 2, 2, 0, 0, 2, 2, image.Bits(),
                                    reinterpret_cast<const BITMAPINFO*>(image.Header()), DIB_RGB_COLORS,
                                    SRCCOPY);
    GdiFlush();
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(static_cast<const uint32_t*>(pixels)[3] & 0xFFFFFF, 0xC8C8C8u);
    SelectObject(memory, previous);
    DeleteObject(section);
    DeleteDC(memory);
#endif
  }
}

}  // namespace
}  // namespace mirvak
