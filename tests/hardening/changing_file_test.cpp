// A picture file that changes between the reader's size query and its read: whatever
// the file has become, the reader either refuses it with the old picture kept or takes
// a complete picture; it never reads past its buffer or keeps a short one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/image_invariant.h"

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

}  // namespace
}  // namespace mirvak
