// A picture file that changes between the reader's size query and its read: whatever
// the file has become, the reader either refuses it with the old picture kept or takes
// a complete picture; it never reads past its buffer or keeps a short one. And a FIFO
// put in its place never makes it wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "image/bmp_load.h"
#include "image/dib_image.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/image_invariant.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mirvak {
namespace {

using testing::BmpFile;
using testing::BuildBmp;
using testing::LoadResultBreach;
using testing::WriteFileBytes;

// What the file becomes once the reader has opened it and read its 14-byte header.
std::vector<uint8_t> changed_bytes;
int hook_calls = 0;

void ChangeFile(const char* path) {
  ++hook_calls;
  ASSERT_TRUE(WriteFileBytes(path, changed_bytes));
}

std::vector<uint8_t> Bytes(int32_t width, int32_t height) {
  BmpFile f;
  f.width = width;
  f.height = height;
  f.bit_count = 24;
  const int32_t stride = (3 * width + 3) / 4 * 4;
  for (int32_t i = 0; i < stride * height; ++i) f.rows.push_back(static_cast<uint8_t>(i * 11 + 1));
  return BuildBmp(f);
}

// The file is far larger than the C library's read-ahead, so most of it is read from
// the file as it is after the change.
TEST(ChangingFile, ShrunkFilesAreRefusedAndOthersGiveACompletePicture) {
  constexpr int32_t kWidth = 301, kHeight = 60, kStride = 904;
  const std::vector<uint8_t> original = Bytes(kWidth, kHeight);
  ASSERT_EQ(original.size(), 54u + kStride * kHeight);
  std::vector<uint8_t> grown = original;
  grown.insert(grown.end(), 100, 0xEE);
  std::vector<uint8_t> overwritten = original;
  for (size_t i = 54; i < overwritten.size(); ++i) overwritten[i] = 0x5A;
  struct Case {
    const char* name;
    std::vector<uint8_t> becomes;
    bool accepted;
  };
  const Case cases[] = {
      {"one byte shorter", std::vector<uint8_t>(original.begin(), original.end() - 1), false},
      {"cut after its file header", std::vector<uint8_t>(original.begin(), original.begin() + 14), false},
      {"emptied", {}, false},
      {"a smaller picture", Bytes(5, 3), false},
      {"grown by 100 bytes", grown, true},
      {"a taller picture", Bytes(kWidth, 2 * kHeight), true},
      {"same size, other pixels", overwritten, true},
  };
  const std::string path = "hardening_changing_file.bmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileBytes(path, original));
    changed_bytes = c.becomes;
    hook_calls = 0;
    DibImage image;
    ASSERT_GT(image.Create(3, 2, kPixelGray), 0);
    const uint8_t* const old_block = image.Block();
    SetBeforeBufferReadHook(ChangeFile);
    const int32_t result = image.LoadFromFile(path.c_str());
    SetBeforeBufferReadHook(nullptr);
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(LoadResultBreach(result, image), "");
    if (!c.accepted) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(image.Block(), old_block);
      continue;
    }
    // As many bytes as the file had when the reader asked for its size, the last of
    // them as the file holds them now.
    ASSERT_EQ(result, 40 + kStride * kHeight);
    EXPECT_EQ(image.Width(), kWidth);
    EXPECT_EQ(image.Height(), kHeight);
    EXPECT_EQ(image.Block()[result - 1], c.becomes[14 + static_cast<size_t>(result) - 1]);
  }
  std::remove(path.c_str());
}

#ifndef _WIN32
// A FIFO put in the file's place. The reader opens the path once and checks what it
// opened, so before the open the FIFO is what it finds and refuses without waiting for a
// writer, and after the open it goes on reading the file it holds. A reader that checked
// the path and then opened it would hang on a FIFO swapped in between.
void SwapInFifo(const char* path) {
  ++hook_calls;
  ASSERT_EQ(unlink(path), 0);
  ASSERT_EQ(mkfifo(path, 0600), 0);
}

TEST(ChangingFile, AFifoSwappedInBeforeOrAfterTheOpenNeverBlocks) {
  const std::vector<uint8_t> original = Bytes(7, 5);
  const std::string path = "hardening_fifo_swap.bmp";
  for (const bool after_open : {false, true}) {
    SCOPED_TRACE(after_open ? "after the open" : "before the open");
    std::remove(path.c_str());
    ASSERT_TRUE(WriteFileBytes(path, original));
    hook_calls = 0;
    if (!after_open) SwapInFifo(path.c_str());
    DibImage image;
    ASSERT_GT(image.Create(3, 2, kPixelGray), 0);
    const uint8_t* const old_block = image.Block();
    SetAfterOpenHook(SwapInFifo);
    BmpLoadReport report;
    const BmpLoadStatus status = LoadBmpFile(image, path.c_str(), &report);
    SetAfterOpenHook(nullptr);
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(LoadResultBreach(status == BmpLoadStatus::kLoaded ? image.BlockSize() : 0, image), "");
    if (!after_open) {
      EXPECT_EQ(status, BmpLoadStatus::kNotAFile);
      EXPECT_EQ(image.Block(), old_block);
      continue;
    }
    // The picture of the file that was opened, every byte of it.
    ASSERT_EQ(status, BmpLoadStatus::kLoaded);
    ASSERT_EQ(image.BlockSize(), 40 + 24 * 5);
    EXPECT_EQ(std::vector<uint8_t>(image.Block(), image.Block() + image.BlockSize()),
              std::vector<uint8_t>(original.begin() + 14, original.end()));
  }
  std::remove(path.c_str());
}
#endif

}  // namespace
}  // namespace mirvak
