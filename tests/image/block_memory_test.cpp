// The kept block: reused for the next allocation of its size, only when large, zeroed
// when asked, and never handed out twice.
#include "image/block_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/dib_image.h"

namespace mirvak {
namespace {

class BlockMemory : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseKeptBlock(); }
  void TearDown() override { ReleaseKeptBlock(); }
};

TEST_F(BlockMemory, ALargeReleasedBlockServesTheNextAllocationOfItsSizeOnce) {
  const size_t size = kKeptBlockBytes + 40;
  uint8_t* first = AllocateBlock(size, false);
  ASSERT_NE(first, nullptr);
  std::memset(first, 0xA5, size);
  ReleaseBlock(first, size);

  uint8_t* again = AllocateBlock(size, true);
  EXPECT_EQ(again, first);
  bool all_zero = true;
  for (size_t i = 0; i < size; ++i) all_zero = all_zero && again[i] == 0;
  EXPECT_TRUE(all_zero) << "a zero-filled request must not see the old bytes";

  // Taken once: the next allocation of that size is another block.
  uint8_t* other = AllocateBlock(size, false);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, again);
  ReleaseBlock(other, size);
  ReleaseBlock(again, size);  // frees other, keeps again
  EXPECT_EQ(AllocateBlock(size, false), again);
  ReleaseBlock(again, size);
}

TEST_F(BlockMemory, SmallBlocksAndOtherSizesDoNotTakeTheKeptBlock) {
  const size_t size = kKeptBlockBytes;
  uint8_t* large = AllocateBlock(size, false);
  ASSERT_NE(large, nullptr);
  ReleaseBlock(large, size);
  uint8_t* different = AllocateBlock(size + 1, false);
  EXPECT_NE(different, large);
  uint8_t* small = AllocateBlock(64, false);
  EXPECT_NE(small, large);
  ReleaseBlock(small, 64);  // freed, not kept: the large block is still there
  EXPECT_EQ(AllocateBlock(size, false), large);
  ReleaseBlock(large, size);
  ReleaseBlock(different, size + 1);
  EXPECT_EQ(AllocateBlock(0, false), nullptr);
}

TEST_F(BlockMemory, RepeatedCreationsAlternateBetweenTwoBlocks) {
  // The filter's in-place step: a new block while the old one is still read, then
  // the old one freed.
  DibImage image;
  ASSERT_GT(image.Create(1024, 512, kPixelColour), 0);
  std::vector<uint8_t*> blocks = {image.Block()};
  for (int32_t tick = 0; tick < 6; ++tick) {
    DibImage input;
    input.MoveFrom(image);
    ASSERT_GT(image.Create(1024, 512, kPixelColour), 0);
    EXPECT_NE(image.Block(), input.Block());
    blocks.push_back(image.Block());
    EXPECT_EQ(image.Bits()[12345], 0);  // Create still gives a black picture
    image.Bits()[12345] = 7;
  }
  for (size_t i = 2; i < blocks.size(); ++i) EXPECT_EQ(blocks[i], blocks[i - 2]) << i;
}

}  // namespace
}  // namespace mirvak
