// The image object: block layout per kind, refusals, copies, views and moves.
#include "image/dib_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/image_invariant.h"

namespace mirvak {
namespace {

using testing::InvariantBreach;

// Checks DibImage through its public calls: a parameterised suite compares the block that Create
// lays out with literal sizes, and plain tests cover refusals, a failed allocation, copies, views,
// moves and the empty image. Kind 0 has 1 bit per pixel, kind 1 has 8 and kind 2 has 24. Pointer
// comparisons tell a kept or shared block from a new one. The tests of copies, views and moves
// also expect InvariantBreach to return an empty string.
struct LayoutCase {
  int32_t width, height, kind;
  int32_t stride, block_size, pixel_offset, bit_count, table_entries;
};

class CreateLayout : public ::testing::TestWithParam<LayoutCase> {};

// Create's result is asserted first because the checks below dereference the block.
TEST_P(CreateLayout, BuildsHeaderTableAndBlackPixels) {
  const LayoutCase c = GetParam();
  DibImage image;
  ASSERT_EQ(image.Create(c.width, c.height, c.kind), c.block_size);
  EXPECT_EQ(image.BlockSize(), c.block_size);
  EXPECT_EQ(image.Stride(), c.stride);
  EXPECT_EQ(image.Kind(), c.kind);
  EXPECT_EQ(image.borrowed, 0);
  EXPECT_EQ(static_cast<void*>(image.Header()), static_cast<void*>(image.Block()));
  // Pixels follow the 40-byte header and the table: offset 40 for colour, 40 + 2 * 4 = 48 for
  // bilevel, 40 + 256 * 4 = 1064 for gray.
  EXPECT_EQ(image.Bits(), image.Block() + c.pixel_offset);

  const BitmapInfoHeader& h = *image.Header();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, c.width);
  EXPECT_EQ(h.biHeight, c.height);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, c.bit_count);
  EXPECT_EQ(h.biCompression, 0u);
  // Row padding counts, the header and table do not: 16 * 3 = 48 for the 5 x 3 colour case, whose
  // block is 88.
  EXPECT_EQ(h.biSizeImage, static_cast<uint32_t>(c.stride * c.height));
  EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter, 0);
  // In this format a count of 0 stands for the full table of the bit depth, so the 2 and 256
  // entries need no count.
  EXPECT_EQ(h.biClrUsed | h.biClrImportant, 0u);

  if (c.table_entries == 0) {
    EXPECT_EQ(image.Palette(), nullptr);
  } else {
    ASSERT_EQ(reinterpret_cast<uint8_t*>(image.Palette()), image.Block() + 40);
    for (int i = 0; i < c.table_entries; ++i) {
      // Both tables run from black to white: two entries hold 0 and 255, while 256 entries each
      // hold their own index.
      const int expected = c.table_entries == 2 ? i * 255 : i;
      const RgbQuad e = image.Palette()[i];
      EXPECT_EQ(e.rgbBlue, expected) << i;
      EXPECT_EQ(e.rgbGreen, expected) << i;
      EXPECT_EQ(e.rgbRed, expected) << i;
      EXPECT_EQ(e.rgbReserved, 0) << i;
    }
  }
  // This range takes in the padding at the end of each row, so that must be zero too.
  for (int i = c.pixel_offset; i < c.block_size; ++i) ASSERT_EQ(image.Block()[i], 0) << i;
}

// Strides round up to a multiple of 4: 5 colour pixels need 15 bytes and take 16, 33 bilevel
// pixels need 5 and take 8. The 32 x 1 and 4 x 2 rows already fill 4 bytes and must not grow. The
// block is the offset plus stride times height, such as 1064 + 8 * 3 = 1088.
INSTANTIATE_TEST_SUITE_P(Kinds, CreateLayout, ::testing::Values(
    LayoutCase{5, 3, 2, 16, 88, 40, 24, 0},
    LayoutCase{5, 3, 1, 8, 1088, 1064, 8, 256},
    LayoutCase{33, 2, 0, 8, 64, 48, 1, 2},
    LayoutCase{1, 1, 2, 4, 44, 40, 24, 0},
    LayoutCase{32, 1, 0, 4, 52, 48, 1, 2},
    LayoutCase{4, 2, 1, 4, 1072, 1064, 8, 256}),
    [](const ::testing::TestParamInfo<LayoutCase>& param_info) {
      const LayoutCase& c = param_info.param;
      // gtest allows only letters, digits and underscores in these names; the first case becomes
      // 5x3_kind2.
      return std::to_string(c.width) + "x" + std::to_string(c.height) + "_kind" + std::to_string(c.kind);
    });

TEST(DibImageCreate, RefusesBadKindsAndSizesAndKeepsTheOldPicture) {
  DibImage image;
  ASSERT_GT(image.Create(7, 5, 2), 0);
  image.Bits()[0] = 42;
  uint8_t* const old_block = image.Block();

  // 46341 is the smallest side whose square passes 2^31 - 1, at 2,147,488,281. A width of
  // 0x7FFFFFFF passes it with a single row, once multiplied by 3 bytes per pixel.
  const struct { int32_t w, h, kind; } refused[] = {
      {10, 10, 3}, {10, 10, -1}, {0, 10, 2}, {10, 0, 1}, {-4, 3, 2}, {3, -4, 0},
      // Blocks that would not fit a 32-bit signed size.
      {65536, 65536, 2}, {0x7FFFFFFF, 1, 2}, {46341, 46341, 1}, {0x7FFFFFFF, 0x7FFFFFFF, 0},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(image.Create(r.w, r.h, r.kind), 0) << r.w << "x" << r.h << " kind " << r.kind;
  }
  EXPECT_EQ(image.Block(), old_block);
  EXPECT_EQ(image.Width(), 7);
  EXPECT_EQ(image.Kind(), 2);
  EXPECT_EQ(image.Bits()[0], 42);
}

// CreateUninitialised leaves only the pixel bytes unwritten: blocks freed dirty just
// before are likely to be handed out again, so a missed header field, table entry or
// row padding byte shows as 0xA5.
TEST(DibImageCreate, UninitialisedMatchesCreateApartFromThePixels) {
  // The widths cover each amount of padding: 5 colour pixels leave 1 byte, 6 gray ones 2 and 7
  // colour ones 3, while 4 or 640 colour pixels leave none.
  const struct { int32_t w, h, kind; } sizes[] = {
      {5, 3, 2}, {7, 4, 2}, {4, 3, 2}, {5, 3, 1}, {6, 2, 1}, {33, 2, 0}, {1, 1, 2}, {640, 3, 2},
  };
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " kind " + std::to_string(s.kind));
    DibImage blank;
    const int32_t size = blank.Create(s.w, s.h, s.kind);
    ASSERT_GT(size, 0);
    // Whether a freed block is reused is up to the allocator, so repeated rounds give it more
    // chances.
    for (int round = 0; round < 4; ++round) {
      void* dirty = std::malloc(static_cast<size_t>(size));
      ASSERT_NE(dirty, nullptr);
      std::memset(dirty, 0xA5, static_cast<size_t>(size));
      std::free(dirty);

      DibImage image;
      // Starting from a loaded gray picture means the next call must replace an old block and its
      // table pointer, not just fill an empty image.
      ASSERT_EQ(image.Create(2, 2, 1), 1072);
      ASSERT_EQ(image.CreateUninitialised(s.w, s.h, s.kind), size);
      EXPECT_EQ(image.BlockSize(), size);
      EXPECT_EQ(image.Stride(), blank.Stride());
      EXPECT_EQ(image.borrowed, 0);
      EXPECT_EQ(static_cast<void*>(image.Header()), static_cast<void*>(image.Block()));
      EXPECT_EQ(image.Bits() - image.Block(), blank.Bits() - blank.Block());
      EXPECT_EQ(image.Palette() == nullptr, blank.Palette() == nullptr);
      const auto offset = static_cast<size_t>(blank.Bits() - blank.Block());
      EXPECT_EQ(std::memcmp(image.Block(), blank.Block(), offset), 0);
      // Bytes of a row that hold pixels. For 33 bilevel pixels this is (33 + 7) / 8 = 5, so bytes
      // 5 to 7 of the 8-byte stride must be zero.
      const int32_t used = s.kind == 0 ? (s.w + 7) / 8 : s.w * (s.kind == 2 ? 3 : 1);
      for (int32_t y = 0; y < s.h; ++y) {
        for (int32_t x = used; x < image.Stride(); ++x) {
          ASSERT_EQ(image.Bits()[y * image.Stride() + x], 0) << "row " << y << " byte " << x;
        }
      }
    }
  }
  DibImage image;
  EXPECT_EQ(image.CreateUninitialised(10, 10, 3), 0);
  EXPECT_EQ(image.CreateUninitialised(65536, 65536, 2), 0);
  EXPECT_EQ(image.IsLoaded(), 0);
}

#ifdef _WIN32
// A 32-bit process cannot hold a block of nearly 2 GiB: the allocation fails, and
// the call fails cleanly with the old picture kept.
TEST(DibImageCreate, FailedAllocationKeepsTheOldPicture) {
  DibImage image;
  ASSERT_GT(image.Create(3, 3, 1), 0);
  uint8_t* const old_block = image.Block();
  // 90,000 bytes by 23,860 rows plus the header make 2,147,400,040, just under the signed 32-bit
  // limit, so the size alone is no ground for refusal and the allocation has to fail.
  EXPECT_EQ(image.Create(30000, 23860, 2), 0);
  EXPECT_EQ(image.Block(), old_block);
  EXPECT_EQ(image.Kind(), 1);
  EXPECT_EQ(InvariantBreach(image), "");
  DibImage copy;
  EXPECT_EQ(copy.CopyFrom(image), 1);
  EXPECT_EQ(InvariantBreach(copy), "");
}
#endif

TEST(DibImageCopy, IsDeepWithTheSameOffsets) {
  for (int32_t kind : {0, 1, 2}) {
    DibImage source;
    ASSERT_GT(source.Create(9, 4, kind), 0);
    source.Bits()[1] = 0x5A;
    DibImage copy;
    ASSERT_EQ(copy.CopyFrom(source), 1);
    EXPECT_EQ(InvariantBreach(copy), "");
    ASSERT_NE(copy.Block(), source.Block());
    EXPECT_EQ(copy.BlockSize(), source.BlockSize());
    EXPECT_EQ(copy.Stride(), source.Stride());
    EXPECT_EQ(copy.borrowed, 0);
    EXPECT_EQ(0, std::memcmp(copy.Block(), source.Block(), static_cast<size_t>(source.BlockSize())));
    // Equal offsets from different blocks show that the copy's pixel pointer was set against its
    // own block and not taken over as it stood.
    EXPECT_EQ(copy.Bits() - copy.Block(), source.Bits() - source.Block());
    if (kind == 2) {
      EXPECT_EQ(copy.Palette(), nullptr);
    } else {
      EXPECT_EQ(reinterpret_cast<uint8_t*>(copy.Palette()), copy.Block() + 40);
    }
    copy.Bits()[1] = 0;
    EXPECT_EQ(source.Bits()[1], 0x5A) << "the copy must not share pixels";
  }
}

TEST(DibImageCopy, EmptySourceEmptiesAndSelfCopyKeeps) {
  DibImage image;
  ASSERT_GT(image.Create(3, 3, 1), 0);
  // Source and target are one object here: releasing the old block before reading the source would
  // lose the picture.
  ASSERT_EQ(image.CopyFrom(image), 1);
  EXPECT_EQ(image.IsLoaded(), 1);
  EXPECT_EQ(InvariantBreach(image), "");

  DibImage empty;
  image.CopyFrom(empty);
  EXPECT_EQ(image.IsLoaded(), 0);
  EXPECT_EQ(image.BlockSize(), 0);
  EXPECT_EQ(InvariantBreach(image), "");
}

TEST(DibImageCopy, FromAViewOfItselfStaysReadable) {
  DibImage image;
  ASSERT_GT(image.Create(6, 2, 2), 0);
  image.Bits()[5] = 77;
  DibImage view;
  view.ViewOf(image);
  // The copy is taken before the old block goes, so the view's pixels are read intact.
  ASSERT_EQ(image.CopyFrom(view), 1);
  // The view still names the replaced block, so it must not be read from here on.
  EXPECT_EQ(InvariantBreach(image), "");
  EXPECT_EQ(image.Bits()[5], 77);
  EXPECT_EQ(image.borrowed, 0);
}

TEST(DibImageView, SharesTheBlockAndFreesNothing) {
  DibImage source;
  ASSERT_GT(source.Create(5, 5, 1), 0);
  {
    DibImage view;
    view.ViewOf(source);
    EXPECT_EQ(InvariantBreach(view), "");
    EXPECT_EQ(view.borrowed, 1);
    EXPECT_EQ(view.Block(), source.Block());
    EXPECT_EQ(view.Bits(), source.Bits());
    EXPECT_EQ(view.Palette(), source.Palette());
    EXPECT_EQ(view.BlockSize(), source.BlockSize());
    EXPECT_EQ(view.Stride(), source.Stride());
    view.Clear();
    EXPECT_EQ(view.IsLoaded(), 0);
    EXPECT_EQ(view.borrowed, 1) << "Clear leaves the flags";
    // Viewing again makes the destructor run on a view that still points at the source's block,
    // not on an emptied one.
    view.ViewOf(source);
  }  // the view's destructor frees nothing either (the sanitizers would see it)
  source.Bits()[0] = 9;
  EXPECT_EQ(source.Bits()[0], 9);
  EXPECT_EQ(source.Palette()[255].rgbRed, 255);
}

TEST(DibImageMove, TakesTheBlockAndEmptiesTheSource) {
  DibImage source;
  ASSERT_GT(source.Create(4, 4, 2), 0);
  uint8_t* const block = source.Block();
  DibImage target;
  // The target owns a picture beforehand, so the move also has to deal with a block already held.
  ASSERT_GT(target.Create(2, 2, 1), 0);
  target.MoveFrom(source);
  EXPECT_EQ(InvariantBreach(target), "");
  EXPECT_EQ(InvariantBreach(source), "");
  // The same address shows that the block changed hands without a copy.
  EXPECT_EQ(target.Block(), block);
  EXPECT_EQ(target.Width(), 4);
  EXPECT_EQ(target.Stride(), 12);
  EXPECT_EQ(target.borrowed, 0);
  EXPECT_EQ(source.IsLoaded(), 0);
  EXPECT_EQ(source.BlockSize(), 0);
}

TEST(DibImageQueries, EmptyImageAnswersNeutrally) {
  DibImage image;
  EXPECT_EQ(image.IsLoaded(), 0);
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  // Kind 0 is a real kind, bilevel, so an empty image needs -1 to be told apart.
  EXPECT_EQ(image.Kind(), -1);
  EXPECT_EQ(image.IsGray8(), 0);
  EXPECT_EQ(image.IsBilevel(), 0);
  EXPECT_EQ(image.Header(), nullptr);
  EXPECT_EQ(image.Palette(), nullptr);
  EXPECT_EQ(image.Bits(), nullptr);
  EXPECT_EQ(image.Stride(), 0);
  EXPECT_EQ(image.adopt_source, 0);
  EXPECT_EQ(image.borrowed, 0);

  ASSERT_GT(image.Create(3, 3, 0), 0);
  EXPECT_EQ(image.IsBilevel(), 1);
  EXPECT_EQ(image.IsGray8(), 0);
  image.Clear();
  EXPECT_EQ(image.Kind(), -1);
}

}  // namespace
}  // namespace mirvak
