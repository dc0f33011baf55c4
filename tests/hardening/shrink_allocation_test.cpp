// The area shrink with its new picture's block refused: it reports the shortage and the
// picture it was to replace keeps its block and bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filters/area_shrink.h"
#include "image/block_memory.h"
#include "image/dib_image.h"
#include "saver/picture_preparer.h"

namespace mirvak {
namespace {

TEST(ShrinkAllocationFailure, ReportsNoMemoryAndKeepsTheOldPicture) {
  for (const int32_t kind : {kPixelGray, kPixelColour}) {
    ReleaseKeptBlock();
    DibImage source, shrunk;
    ASSERT_GT(source.Create(640, 480, kind), 0);
    ASSERT_GT(shrunk.Create(5, 3, kPixelColour), 0);
    shrunk.Bits()[0] = 77;
    uint8_t* const old_block = shrunk.Block();
    const std::vector<uint8_t> before(old_block, old_block + shrunk.BlockSize());
    FailBlockAllocation(1);
    EXPECT_EQ(ShrinkByArea(source, 320, 240, shrunk), kShrinkNoMemory);
    EXPECT_GE(BlockAllocationCount(), 1);
    FailBlockAllocation(0);
    ASSERT_EQ(shrunk.Block(), old_block);
    EXPECT_EQ(std::vector<uint8_t>(old_block, old_block + shrunk.BlockSize()), before);
    // Once memory is there again the same call succeeds.
    EXPECT_EQ(ShrinkByArea(source, 320, 240, shrunk), kShrinkDone);
    EXPECT_EQ(shrunk.Width(), 320);
    EXPECT_EQ(shrunk.Kind(), kind);
  }
  ReleaseKeptBlock();
}

// The picture fit shrinks gives its full-size block back at once: that block is of a size
// never asked for again, and kept for the next one of its size it would stay resident
// beside the screen-sized pictures.
TEST(ShrinkAllocationFailure, TheFullSizeBlockFitFreesIsNotKept) {
  ReleaseKeptBlock();
  DibImage picture;
  ASSERT_GT(picture.Create(640, 480, kPixelColour), 0);
  ASSERT_TRUE(ShrinkToFit(picture, 640, 480, 320, 200));
  EXPECT_EQ(picture.Width(), 320);
  EXPECT_EQ(picture.Height(), 240);
  EXPECT_EQ(KeptBlockSize(), 0u);
  // A block freed elsewhere is still kept for the next one of its size.
  DibImage scratch;
  ASSERT_GT(scratch.Create(320, 480, kPixelColour), 0);
  scratch.Clear();
  EXPECT_EQ(KeptBlockSize(), 460840u);
  ReleaseKeptBlock();
}

}  // namespace
}  // namespace mirvak
