// The frame composer: the nearest-pixel rule as Wine's StretchDIBits draws it, exact
// pixels of each kind and transfer, and the fast compositions bit-identical to the
// plain per-pixel definitions over a table of placements.
#include "saver/frame_composer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "filters/simd_dispatch.h"
#include "saver/compose_kernels.h"

namespace mirvak {
namespace {

constexpr uint32_t kUntouched = 0xAB123456u;

// A frame of its own memory, every pixel kUntouched to begin with.
struct TestFrame {
  TestFrame(int32_t width, int32_t height, int32_t stride)
      : pixels(static_cast<size_t>(stride) * height, kUntouched), frame{pixels.data(), width, height, stride} {}
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * frame.stride + x]; }
  std::vector<uint32_t> pixels;
  FrameBuffer frame;
};

// An odd-sized, asymmetric picture: every pixel differs from its neighbours, so a
// flipped row, a swapped channel or a wrong stride shows.
void MakePicture(DibImage& image, int32_t width, int32_t height, int32_t kind) {
  ASSERT_GT(image.Create(width, height, kind), 0);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Bits() + static_cast<ptrdiff_t>(y) * image.Stride();
    const int32_t bytes = kind == kPixelColour ? 3 * width : kind == kPixelGray ? width : (width + 7) / 8;
    for (int32_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(i * 37 + y * 101 + (i * y) % 13 + 1);
  }
}

std::vector<int32_t> Columns(int32_t s, int32_t d) {
  std::vector<int32_t> map;
  for (int32_t i = 0; i < d; ++i) map.push_back(StretchSourceColumn(i, s, d));
  return map;
}

std::vector<int32_t> Rows(int32_t s, int32_t d) {
  std::vector<int32_t> map;
  for (int32_t i = 0; i < d; ++i) map.push_back(StretchSourceRow(i, s, d));
  return map;
}

// The source pixels Wine 9's StretchDIBits (COLORONCOLOR, 24-bit bottom-up source, 32-bit
// destination) showed along each axis, read back pixel by pixel.
TEST(StretchRule, IsWhatWinesStretchDIBitsShows) {
  struct Case {
    int32_t s, d;
    std::vector<int32_t> columns, rows;
  };
  const Case cases[] = {
      {7, 3, {1, 4, 6}, {0, 2, 5}},
      {8, 5, {1, 2, 4, 5, 7}, {0, 2, 3, 5, 6}},
      {5, 2, {2, 4}, {0, 3}},
      {6, 4, {1, 2, 4, 5}, {0, 2, 3, 5}},
      {25, 10, {2, 4, 7, 9, 12, 14, 17, 19, 22, 24}, {0, 3, 5, 8, 10, 13, 15, 18, 20, 23}},
      {3, 7, {0, 0, 1, 1, 1, 2, 2}, {0, 0, 1, 1, 1, 2, 2}},
      {2, 5, {0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}},
      {4, 6, {0, 0, 1, 2, 2, 3}, {0, 0, 1, 2, 2, 3}},
      {1, 3, {0, 0, 0}, {0, 0, 0}},
      {4, 4, {0, 1, 2, 3}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Columns(c.s, c.d), c.columns) << c.s << " -> " << c.d;
    EXPECT_EQ(Rows(c.s, c.d), c.rows) << c.s << " -> " << c.d;
  }
  // A 4000 x 3000 photograph fitted to 1920 x 1440 on a 1920 x 1080 screen: the first
  // visible row (180) and the last columns, as Wine drew them.
  EXPECT_EQ(StretchSourceColumn(0, 4000, 1920), 1);
  EXPECT_EQ(StretchSourceColumn(1919, 4000, 1920), 3999);
  EXPECT_EQ(StretchSourceRow(180, 3000, 1440), 375);
  EXPECT_EQ(StretchSourceRow(181, 3000, 1440), 377);
  // Sizes whose products leave 32 bits behind.
  EXPECT_EQ(StretchSourceColumn(1079, 2000000000, 1080), 1999999999);
  EXPECT_EQ(StretchSourceRow(1079, 2000000000, 1080), 1998148148);
}

TEST(FrameComposer, PixelsOfEachKindInBothTransfers) {
  DibImage colour;
  ASSERT_GT(colour.Create(3, 2, kPixelColour), 0);
  // Bottom-up: the second stored row is the picture's top row.
  uint8_t* top = colour.Bits() + colour.Stride();
  top[0] = 0x11, top[1] = 0x22, top[2] = 0x33;  // blue, green, red of (0, 0)
  EXPECT_EQ(PicturePixel(colour, 0, 0), 0x00332211u);
  EXPECT_EQ(PicturePixel(colour, 0, 1), 0u);

  TestFrame frame(5, 4, 6);
  ComposeStretched(frame.frame, colour, ColourTransfer::kAsIs, DrawRect{1, 2, 3, 2});
  EXPECT_EQ(frame.At(1, 2), 0x00332211u);
  EXPECT_EQ(frame.At(2, 3), 0u);
  EXPECT_EQ(frame.At(0, 2), kUntouched) << "outside the rectangle";
  EXPECT_EQ(frame.At(1, 1), kUntouched);
  EXPECT_EQ(frame.pixels[5], kUntouched) << "the stride's padding";
  ComposeStretched(frame.frame, colour, ColourTransfer::kInverted, DrawRect{1, 2, 3, 2});
  EXPECT_EQ(frame.At(1, 2), 0x00CCDDEEu) << "NOTSRCCOPY inverts the 24 colour bits only";
  EXPECT_EQ(frame.At(2, 3), 0x00FFFFFFu);

  DibImage gray;
  ASSERT_GT(gray.Create(2, 1, kPixelGray), 0);
  gray.Bits()[0] = 200;
  gray.Bits()[1] = 7;
  EXPECT_EQ(PicturePixel(gray, 0, 0), 0x00C8C8C8u);
  ComposeStretched(frame.frame, gray, ColourTransfer::kInverted, DrawRect{0, 0, 2, 1});
  EXPECT_EQ(frame.At(1, 0), 0x00F8F8F8u);

  DibImage bilevel;
  ASSERT_GT(bilevel.Create(10, 1, kPixelBilevel), 0);
  bilevel.Bits()[1] = 0x40;  // pixel 9 white
  EXPECT_EQ(PicturePixel(bilevel, 9, 0), 0x00FFFFFFu);
  EXPECT_EQ(PicturePixel(bilevel, 8, 0), 0u);

  EXPECT_EQ(TransferredColour(0x00102030u, ColourTransfer::kAsIs), 0x00102030u);
  EXPECT_EQ(TransferredColour(0x00102030u, ColourTransfer::kInverted), 0x00EFDFCFu);
}

TEST(FrameComposer, FillsBlackAndDrawsNothingWithoutAPicture) {
  TestFrame frame(4, 3, 5);
  DibImage empty;
  ComposeStretched(frame.frame, empty, ColourTransfer::kAsIs, DrawRect{0, 0, 4, 3});
  ComposeTiles(frame.frame, empty, ColourTransfer::kAsIs, false);
  EXPECT_EQ(frame.At(3, 2), kUntouched);
  FillFrameBlack(frame.frame);
  EXPECT_EQ(frame.At(0, 0), 0u);
  EXPECT_EQ(frame.At(3, 2), 0u);
  EXPECT_EQ(frame.pixels[4], kUntouched) << "the padding stays";
}

// The fast stretch against its definition: 1:1, enlarged, shrunk, mixed, clipped on
// every side, and wholly outside, for each kind and transfer.
TEST(FrameComposer, StretchedIsBitIdenticalToTheReference) {
  const DrawRect placements[] = {
      {2, 3, 7, 5},      {-3, -2, 7, 5},    {30, 20, 7, 5},   {0, 0, 37, 29},   {-11, -7, 60, 41},
      {5, 4, 3, 2},      {-1, 2, 23, 3},    {4, -1, 2, 31},   {0, 0, 1, 1},     {40, 0, 7, 5},
      {-7, 0, 7, 5},     {1, 1, 35, 27},    {-20, -20, 90, 80}, {3, 2, 14, 10},
  };
  for (int32_t kind : {kPixelColour, kPixelGray, kPixelBilevel}) {
    DibImage picture;
    MakePicture(picture, 7, 5, kind);
    for (ColourTransfer transfer : {ColourTransfer::kAsIs, ColourTransfer::kInverted}) {
      for (const DrawRect& to : placements) {
        TestFrame fast(37, 29, 41), plain(37, 29, 41);
        ComposeStretched(fast.frame, picture, transfer, to);
        ComposeStretchedReference(plain.frame, picture, transfer, to);
        ASSERT_EQ(fast.pixels, plain.pixels)
            << "kind " << kind << (transfer == ColourTransfer::kInverted ? " inverted" : " as is") << " at " << to.x << "," << to.y << " " << to.width << "x" << to.height;
      }
    }
  }
}

TEST(FrameComposer, TilesAreBitIdenticalToTheReferenceAndCoverTheCells) {
  const int32_t sizes[][2] = {{7, 5}, {1, 1}, {37, 3}, {50, 40}, {12, 29}};
  for (int32_t kind : {kPixelColour, kPixelGray, kPixelBilevel}) {
    for (const auto& size : sizes) {
      DibImage picture;
      MakePicture(picture, size[0], size[1], kind);
      for (bool grid : {false, true}) {
        for (ColourTransfer transfer : {ColourTransfer::kAsIs, ColourTransfer::kInverted}) {
          TestFrame fast(37, 29, 40), plain(37, 29, 40);
          ComposeTiles(fast.frame, picture, transfer, grid);
          ComposeTilesReference(plain.frame, picture, transfer, grid);
          ASSERT_EQ(fast.pixels, plain.pixels) << "kind " << kind << " " << size[0] << "x" << size[1] << " grid " << grid;
        }
      }
    }
  }
  // The cells themselves: a 7 x 5 picture in a 37 x 29 frame.
  DibImage picture;
  MakePicture(picture, 7, 5, kPixelColour);
  TestFrame tiles(37, 29, 37);
  ComposeTiles(tiles.frame, picture, ColourTransfer::kAsIs, false);
  EXPECT_EQ(tiles.At(36, 28), PicturePixel(picture, 1, 3)) << "the partial last cell";
  TestFrame grid(37, 29, 37);
  ComposeTiles(grid.frame, picture, ColourTransfer::kAsIs, true);
  EXPECT_EQ(grid.At(0, 0), PicturePixel(picture, 0, 0));
  EXPECT_EQ(grid.At(7, 0), kUntouched) << "the second cell of band 0 is left";
  EXPECT_EQ(grid.At(7, 5), PicturePixel(picture, 0, 0)) << "band 1 starts one cell in";
  EXPECT_EQ(grid.At(0, 5), kUntouched);
  EXPECT_EQ(grid.At(14, 10), PicturePixel(picture, 0, 0));
}

// Every kernel set this CPU runs, the scalar one first.
std::vector<const ComposeKernelSet*> KernelSets() {
  std::vector<const ComposeKernelSet*> sets;
  for (int32_t level : {kSimdScalar, kSimdSse2, kSimdAvx2}) {
    if (const ComposeKernelSet* set = ComposeKernelsForLevel(level)) sets.push_back(set);
  }
  return sets;
}

TEST(ComposeKernels, TheChoiceFollowsTheCpuAndTheCap) {
  EXPECT_EQ(ComposeKernelsForLevel(kSimdScalar), &kScalarComposeKernels);
  EXPECT_EQ(ComposeKernelsForLevel(-1), nullptr);
  EXPECT_EQ(ComposeKernelsForLevel(CpuSimdLevel() + 1), nullptr);
  // The composer has no AVX-512 rows: that level composes with AVX2's.
  EXPECT_EQ(ActiveComposeKernels().level, std::min<int32_t>(ChosenSimdLevel(), kSimdAvx2));
  if (CpuSimdLevel() >= kSimdAvx512) {
    EXPECT_EQ(ComposeKernelsForLevel(kSimdAvx512), &kAvx2ComposeKernels);
  }
  EXPECT_EQ(&ActiveComposeKernels(), ComposeKernelsForLevel(ChosenSimdLevel()));
  EXPECT_GE(KernelSets().size(), 2u) << "SSE2 is the baseline of both builds";
}

// Each row kernel against its formula, written out here, for rows of every length up to
// a few vectors, starting at every offset within 32 bytes, both flips, stored and
// streamed. The source is a block of exactly the row's bytes and the output has guard
// pixels on both sides, so a read or a write past the row shows (under the sanitizers,
// the read too).
TEST(ComposeKernels, RowsOfEveryLengthMatchTheirFormula) {
  constexpr uint32_t kGuard = 0xA5A5A5A5u;
  for (const ComposeKernelSet* set : KernelSets()) {
    for (int32_t count = 0; count <= 70; ++count) {
      std::vector<uint8_t> colour(static_cast<size_t>(3 * count));
      std::vector<uint8_t> gray(static_cast<size_t>(count));
      std::vector<uint32_t> pixels(static_cast<size_t>(count));
      for (int32_t i = 0; i < 3 * count; ++i) colour[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 71 + 5);
      for (int32_t i = 0; i < count; ++i) {
        gray[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 53 + 200);
        pixels[static_cast<size_t>(i)] = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
      }
      for (int32_t offset = 0; offset < 8; ++offset) {
        for (uint32_t flip : {0u, 0x00FFFFFFu}) {
          for (bool stream : {false, true}) {
            // 64 guard pixels, so the row can start at any 4-byte offset in a 32-byte line.
            std::vector<uint32_t> colour_out(static_cast<size_t>(count) + 72, kGuard);
            std::vector<uint32_t> gray_out(colour_out), copy_out(colour_out), gather_out(colour_out);
            set->colour_row(colour.data(), count, flip, colour_out.data() + 32 + offset, stream);
            set->gray_ramp_row(gray.data(), count, flip, gray_out.data() + 32 + offset, stream);
            set->copy_row(pixels.data(), count, copy_out.data() + 32 + offset, stream);
            // Columns in any order, each with a next pixel in the row.
            std::vector<int32_t> columns(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) columns[static_cast<size_t>(i)] = count < 2 ? 0 : (i * 7 + 3) % (count - 1);
            if (count >= 2) set->colour_gather(colour.data(), columns.data(), count, flip, gather_out.data() + 32 + offset);
            set->finish();
            for (int32_t i = 0; i < count + 72; ++i) {
              const int32_t x = i - 32 - offset;
              const auto at = static_cast<size_t>(i);
              if (x < 0 || x >= count) {
                ASSERT_EQ(colour_out[at], kGuard) << set->name << " colour row " << count << " wrote " << x;
                ASSERT_EQ(gray_out[at], kGuard) << set->name << " gray row " << count << " wrote " << x;
                ASSERT_EQ(copy_out[at], kGuard) << set->name << " copy row " << count << " wrote " << x;
                ASSERT_EQ(gather_out[at], kGuard) << set->name << " gather " << count << " wrote " << x;
                continue;
              }
              const uint8_t* p = colour.data() + 3 * x;
              const uint32_t bgr = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
              const uint32_t level = gray[static_cast<size_t>(x)];
              ASSERT_EQ(colour_out[at], bgr ^ flip)
                  << set->name << " colour row " << count << " pixel " << x << " offset " << offset << " stream " << stream;
              ASSERT_EQ(gray_out[at], (level | level << 8 | level << 16) ^ flip)
                  << set->name << " gray row " << count << " pixel " << x << " offset " << offset << " stream " << stream;
              if (count >= 2) {
                const uint8_t* q = colour.data() + 3 * columns[static_cast<size_t>(x)];
                const uint32_t gathered = q[0] | (q[1] << 8) | (static_cast<uint32_t>(q[2]) << 16);
                ASSERT_EQ(gather_out[at], gathered ^ flip) << set->name << " gather " << count << " pixel " << x;
              }
              ASSERT_EQ(copy_out[at], pixels[static_cast<size_t>(x)])
                  << set->name << " copy row " << count << " pixel " << x << " offset " << offset << " stream " << stream;
            }
          }
        }
      }
    }
  }
}

// Each kind of picture on every kernel set, stored and streamed, against the per-pixel
// definitions: pictures wide enough for several vectors a row, odd widths, a frame whose
// odd stride starts each row at another alignment, and placements clipped at every edge.
TEST(FrameComposer, EveryKernelSetIsBitIdenticalToTheReference) {
  // A gray picture's table: the plain ramp, one of its own, or the ramp but for one
  // entry at either end (whose pixels the picture holds), which the ramp's kernel must
  // not be given.
  enum Table { kRamp, kOwn, kRampButLast, kRampButFirst };
  struct Picture {
    int32_t kind;
    int32_t width, height;
    Table table;
  };
  const Picture pictures[] = {{kPixelColour, 83, 9, kRamp},  {kPixelColour, 16, 3, kRamp},  {kPixelGray, 83, 9, kRamp},
                              {kPixelGray, 47, 4, kOwn},     {kPixelBilevel, 83, 9, kRamp}, {kPixelColour, 131, 23, kRamp},
                              {kPixelGray, 131, 23, kRamp},  {kPixelGray, 29, 5, kRampButLast},
                              {kPixelGray, 29, 5, kRampButFirst}};
  const int32_t frame_width = 131, frame_height = 23, frame_stride = 133;
  for (const Picture& kind : pictures) {
    DibImage picture;
    MakePicture(picture, kind.width, kind.height, kind.kind);
    if (kind.table == kOwn) {
      for (int32_t i = 0; i < 256; ++i) picture.Palette()[i] = RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 0};
    }
    if (kind.table == kRampButLast || kind.table == kRampButFirst) {
      const uint8_t entry = kind.table == kRampButLast ? 255 : 0;
      picture.Palette()[entry] = RgbQuad{0, 0, 200, 0};
      for (int32_t x = 0; x < kind.width; x += 3) picture.Bits()[x] = entry;
    }
    const int32_t w = kind.width, h = kind.height;
    const DrawRect placements[] = {
        {0, 0, w, h},          {-37, 3, w, h},         {-1, -4, w, h},        {1, 14, w, h},
        {frame_width - w, frame_height - h, w, h},     {60, 5, w, h},         {frame_width - 1, 0, w, h},
        {5, 2, 2 * w + 3, 4 * h},  {-9, -2, w / 2 + 1, h / 2 + 1},            {3, -5, w, 3 * h},
        {-20, 1, 2 * w, h},    {-500, -300, 1000, 700},
    };
    for (const ComposeKernelSet* set : KernelSets()) {
      for (int64_t streaming_bytes : {int64_t{0}, std::numeric_limits<int64_t>::max()}) {
        for (ColourTransfer transfer : {ColourTransfer::kAsIs, ColourTransfer::kInverted}) {
          const auto label = [&] {
            return std::string(set->name) + " kind " + std::to_string(kind.kind) + " " + std::to_string(w) + "x" +
                   std::to_string(h) + (transfer == ColourTransfer::kInverted ? " inverted" : " as is") + (streaming_bytes == 0 ? " streamed" : "");
          };
          for (const DrawRect& to : placements) {
            TestFrame fast(frame_width, frame_height, frame_stride), plain(frame_width, frame_height, frame_stride);
            ComposeStretchedWith(*set, streaming_bytes, fast.frame, picture, transfer, to);
            ComposeStretchedReference(plain.frame, picture, transfer, to);
            ASSERT_EQ(fast.pixels, plain.pixels)
                << label() << " at " << to.x << "," << to.y << " " << to.width << "x" << to.height;
          }
          for (bool grid : {false, true}) {
            TestFrame fast(frame_width, frame_height, frame_stride), plain(frame_width, frame_height, frame_stride);
            ComposeTilesWith(*set, streaming_bytes, fast.frame, picture, transfer, grid);
            ComposeTilesReference(plain.frame, picture, transfer, grid);
            ASSERT_EQ(fast.pixels, plain.pixels) << label() << " tiles, grid " << grid;
          }
        }
      }
    }
  }
}

// Only the part of a picture that can reach the frame is read: a picture far larger than
// the frame, in every placement, composes without any picture-sized memory.
TEST(FrameComposer, ALargePictureComposesOnlyWhatReachesTheFrame) {
  DibImage picture;
  ASSERT_GT(picture.Create(3000, 2000, kPixelGray), 0);
  picture.Bits()[static_cast<ptrdiff_t>(1999) * picture.Stride()] = 99;  // top-left
  TestFrame frame(64, 48, 64);
  ComposeTiles(frame.frame, picture, ColourTransfer::kAsIs, true);
  EXPECT_EQ(frame.At(0, 0), 0x00636363u);
  EXPECT_EQ(frame.At(1, 0), 0u);
  ComposeStretched(frame.frame, picture, ColourTransfer::kInverted, FitRectangle(3000, 2000, 64, 48));
  EXPECT_EQ(frame.At(5, 3), 0x00FFFFFFu);
  EXPECT_EQ(frame.At(0, 0), 0x00636363u) << "above the fitted rectangle";
}

}  // namespace
}  // namespace mirvak
