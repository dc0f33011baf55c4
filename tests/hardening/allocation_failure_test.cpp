// Every block allocation of the image core made to fail in turn: each call that
// allocates fails cleanly with its documented result, keeps the image's old content
// where it promises to, and leaks nothing (LeakSanitizer watches the sanitize build).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "filters/edge_filter.h"
#include "filters/gray_converter.h"
#include "image/block_memory.h"
#include "image/bmp_load.h"
#include "image/dib_image.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/image_invariant.h"

namespace mirvak {
namespace {

using testing::BmpFile;
using testing::BuildBmp;
using testing::GrayTable;
using testing::InvariantBreach;
using testing::LoadResultBreach;

class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseKeptBlock(); }
  void TearDown() override {
    FailBlockAllocation(0);
    ReleaseKeptBlock();
  }
};

// The whole block of an image, for comparing before and after.
std::vector<uint8_t> BlockBytes(const DibImage& image) {
  if (image.Block() == nullptr) return {};
  return std::vector<uint8_t>(image.Block(), image.Block() + image.BlockSize());
}

// A picture of the kind whose every byte differs by place.
void Paint(DibImage& image, int32_t width, int32_t height, int32_t kind) {
  ASSERT_GT(image.Create(width, height, kind), 0);
  for (int32_t i = 0; i < image.Stride() * height; ++i) image.Bits()[i] = static_cast<uint8_t>(i * 13 + 5);
}

// Runs attempt once without failures to count the allocations of the call it checks,
// then once with each of them failing. attempt(failing) sets up its images, calls
// FailBlockAllocation(failing) right before the call (0: nothing fails) and checks the
// outcome. Returns the count.
int64_t SweepAllocations(const std::function<void(int64_t failing)>& attempt) {
  attempt(0);
  const int64_t count = BlockAllocationCount();
  for (int64_t n = 1; n <= count; ++n) {
    SCOPED_TRACE(::testing::Message() << "allocation " << n << " of " << count << " fails");
    attempt(n);
    EXPECT_GE(BlockAllocationCount(), n) << "the failing allocation was reached";
    FailBlockAllocation(0);
  }
  return count;
}

TEST_F(AllocationFailure, CreateKeepsTheOldPictureOrStaysEmpty) {
  for (const bool uninitialised : {false, true}) {
    for (const int32_t kind : {kPixelBilevel, kPixelGray, kPixelColour}) {
      for (const bool loaded : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind << (loaded ? ", loaded" : ", empty")
                                          << (uninitialised ? ", uninitialised" : ""));
        const int64_t count = SweepAllocations([&](int64_t failing) {
          DibImage image;
          if (loaded) Paint(image, 5, 3, kPixelColour);
          const std::vector<uint8_t> before = BlockBytes(image);
          const uint8_t* const old_block = image.Block();
          FailBlockAllocation(failing);
          const int32_t size = uninitialised ? image.CreateUninitialised(301, 7, kind)
                                             : image.Create(301, 7, kind);
          EXPECT_EQ(InvariantBreach(image), "");
          if (failing != 0) {
            EXPECT_EQ(size, 0);
            EXPECT_EQ(image.Block(), old_block);
            EXPECT_EQ(BlockBytes(image), before);
          } else {
            EXPECT_EQ(size, image.BlockSize());
            EXPECT_EQ(image.Kind(), kind);
          }
        });
        EXPECT_EQ(count, 1);
      }
    }
  }
}

TEST_F(AllocationFailure, CopyFromKeepsTheOldPicture) {
  for (const int32_t kind : {kPixelBilevel, kPixelGray, kPixelColour}) {
    for (const bool loaded : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << (loaded ? ", loaded" : ", empty"));
      DibImage source;
      Paint(source, 9, 4, kind);
      const std::vector<uint8_t> source_bytes = BlockBytes(source);
      const int64_t count = SweepAllocations([&](int64_t failing) {
        DibImage image;
        if (loaded) Paint(image, 3, 3, kPixelGray);
        const std::vector<uint8_t> before = BlockBytes(image);
        const uint8_t* const old_block = image.Block();
        FailBlockAllocation(failing);
        const int32_t result = image.CopyFrom(source);
        EXPECT_EQ(InvariantBreach(image), "");
        EXPECT_EQ(BlockBytes(source), source_bytes);
        if (failing != 0) {
          EXPECT_EQ(result, 0);
          EXPECT_EQ(image.Block(), old_block);
          EXPECT_EQ(BlockBytes(image), before);
        } else {
          EXPECT_EQ(result, 1);
          EXPECT_EQ(BlockBytes(image), source_bytes);
        }
      });
      EXPECT_EQ(count, 1);
    }
  }
}

// One small file of each kind the reader tells apart, with the allocations its read
// takes: the read buffer, a second buffer to put a file's layout right, and the block
// of a converted picture.
struct FileCase {
  const char* name;
  BmpFile file;
  int64_t allocations;
};

std::vector<uint8_t> Rows(int32_t stride, int32_t height) {
  std::vector<uint8_t> rows;
  for (int32_t i = 0; i < stride * height; ++i) rows.push_back(static_cast<uint8_t>(i * 29 + 3));
  return rows;
}

BmpFile Picture(int32_t width, int32_t height, uint16_t bit_count, std::vector<RgbQuad> table, int32_t stride) {
  BmpFile f;
  f.width = width;
  f.height = height;
  f.bit_count = bit_count;
  f.table = std::move(table);
  f.rows = Rows(stride, height < 0 ? -height : height);
  return f;
}

std::vector<FileCase> FileCases() {
  std::vector<RgbQuad> colour16 = GrayTable(16, 17);
  colour16[3] = RgbQuad{0, 200, 255, 0};
  std::vector<RgbQuad> colour256 = GrayTable(256, 1);
  colour256[7] = RgbQuad{1, 2, 3, 0};
  std::vector<RgbQuad> reversed;
  for (int i = 255; i >= 0; --i) reversed.push_back(RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
  std::vector<FileCase> cases = {
      {"1 bit, white then black", Picture(9, 3, 1, {{255, 255, 255, 0}, {0, 0, 0, 0}}, 4), 1},
      {"4 bits, gray", Picture(7, 3, 4, GrayTable(16, 17), 4), 2},
      {"4 bits, colour", Picture(7, 3, 4, colour16, 4), 2},
      {"8 bits, identity gray", Picture(5, 3, 8, GrayTable(256, 1), 8), 1},
      {"8 bits, reversed gray", Picture(5, 3, 8, reversed, 8), 2},
      {"8 bits, colour", Picture(5, 3, 8, colour256, 8), 2},
      {"16 bits", Picture(5, 3, 16, {}, 12), 2},
      {"24 bits", Picture(5, 3, 24, {}, 16), 1},
      {"24 bits, top-down", Picture(5, -3, 24, {}, 16), 2},
  };
  FileCase gap{"24 bits, rows after a gap", Picture(5, 3, 24, {}, 16), 2};
  gap.file.gap = {9, 9, 9, 9, 9, 9, 9, 9};
  cases.push_back(gap);
  FileCase short_table{"8 bits, short colour table", Picture(5, 3, 8, {{10, 20, 30, 0}, {40, 50, 60, 0}}, 8), 3};
  short_table.file.colours_used = 2;
  for (uint8_t& b : short_table.file.rows) b &= 1;
  cases.push_back(short_table);
  return cases;
}

std::string TestPath() {
  return std::string("hardening_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
}

TEST_F(AllocationFailure, EveryKindOfFileFailsCleanlyAndKeepsTheOldPicture) {
  const std::string path = TestPath();
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = BuildBmp(c.file);
    ASSERT_TRUE(testing::WriteFileBytes(path, bytes));
    DibImage expected;
    ASSERT_GT(expected.LoadFromBytes(bytes.data(), static_cast<int64_t>(bytes.size())), 0);
    for (const bool from_file : {true, false}) {
      SCOPED_TRACE(from_file ? "LoadFromFile" : "LoadFromBytes");
      const int64_t count = SweepAllocations([&](int64_t failing) {
        DibImage image;
        Paint(image, 3, 2, kPixelColour);
        const std::vector<uint8_t> before = BlockBytes(image);
        const uint8_t* const old_block = image.Block();
        FailBlockAllocation(failing);
        const int32_t result = from_file ? image.LoadFromFile(path.c_str())
                                         : image.LoadFromBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(LoadResultBreach(result, image), "");
        // The reader with its report names the cause.
        DibImage reported;
        FailBlockAllocation(failing);
        const BmpLoadStatus status = from_file
            ? LoadBmpFile(reported, path.c_str(), nullptr)
            : LoadBmpBytes(reported, bytes.data(), static_cast<int64_t>(bytes.size()), nullptr);
        EXPECT_EQ(status, failing != 0 ? BmpLoadStatus::kOutOfMemory : BmpLoadStatus::kLoaded);
        if (failing != 0) {
          EXPECT_EQ(result, 0);
          EXPECT_EQ(image.Block(), old_block);
          EXPECT_EQ(BlockBytes(image), before);
        } else {
          EXPECT_EQ(BlockBytes(image), BlockBytes(expected));
        }
      });
      EXPECT_EQ(count, c.allocations);
    }
  }
  std::remove(path.c_str());
}

// In place, a run that cannot allocate leaves the picture as it was: the saver then
// draws the same frame again. Into a destination, the source is untouched.
TEST_F(AllocationFailure, FilterRunsFailAndKeepTheSource) {
  struct RunCase {
    const char* name;
    int32_t kind;
    int32_t family;
    int32_t kernel;
  };
  const RunCase runs[] = {{"Sobel, colour", kPixelColour, kFamilyPair, 1},
                          {"Sobel, gray", kPixelGray, kFamilyPair, 1},
                          {"pair 0", kPixelColour, kFamilyPair, 0},
                          {"single 5", kPixelGray, kFamilySingle, 5},
                          {"compass", kPixelColour, kFamilyCompass, 7}};
  for (const RunCase& r : runs) {
    for (const bool in_place : {true, false}) {
      SCOPED_TRACE(::testing::Message() << r.name << (in_place ? ", in place" : ", into a destination"));
      const int64_t count = SweepAllocations([&](int64_t failing) {
        DibImage source, destination;
        Paint(source, 23, 11, r.kind);
        const std::vector<uint8_t> before = BlockBytes(source);
        EdgeFilter filter;
        filter.SetKernel(r.family, r.kernel);
        filter.SetScale(0.23);
        ASSERT_EQ(filter.SetSource(source), 0);
        if (!in_place) {
          ASSERT_EQ(filter.SetDestination(destination), 0);
        }
        FailBlockAllocation(failing);
        const int32_t result = filter.Run();
        EXPECT_EQ(InvariantBreach(source), "");
        EXPECT_EQ(InvariantBreach(destination), "");
        if (failing != 0) {
          EXPECT_EQ(result, 1);
          EXPECT_EQ(BlockBytes(source), before);
          EXPECT_EQ(destination.IsLoaded(), 0);
        } else {
          EXPECT_EQ(result, 0);
          EXPECT_EQ((in_place ? source : destination).Width(), 23);
        }
      });
      EXPECT_EQ(count, 1) << "one fresh output block, nothing else";
    }
  }
  // The saver's own call reports the failure as 0 milliseconds.
  DibImage picture;
  Paint(picture, 23, 11, kPixelColour);
  const std::vector<uint8_t> before = BlockBytes(picture);
  FailBlockAllocation(1);
  EXPECT_EQ(RunEdgeFilterTimed(picture, kFamilyPair, 1, 0.23), 0u);
  EXPECT_EQ(BlockBytes(picture), before);
}

TEST_F(AllocationFailure, GrayConversionFailsAndKeepsTheSource) {
  // In place; into another image; into the source itself, which reads a copy first.
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode);
    const int64_t count = SweepAllocations([&](int64_t failing) {
      DibImage source, other;
      Paint(source, 13, 5, kPixelColour);
      const std::vector<uint8_t> before = BlockBytes(source);
      GrayConverter converter;
      ASSERT_EQ(converter.SetSource(source), 0);
      if (mode == 1) converter.SetDestination(other);
      if (mode == 2) converter.SetDestination(source);
      FailBlockAllocation(failing);
      const int32_t result = converter.Run();
      EXPECT_EQ(InvariantBreach(source), "");
      EXPECT_EQ(InvariantBreach(other), "");
      if (failing != 0) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(BlockBytes(source), before);
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ((mode == 1 ? other : source).Kind(), kPixelGray);
      }
    });
    EXPECT_EQ(count, mode == 2 ? 2 : 1);
  }
}

// A large block kept from an earlier release does not hide a failure: the hook fails
// the allocation before the kept block is looked at, and a kept block that would have
// served it stays kept and is not leaked.
TEST_F(AllocationFailure, TheKeptBlockDoesNotHideAFailure) {
  DibImage image;
  ASSERT_GT(image.Create(400, 300, kPixelColour), 0);
  ASSERT_GE(static_cast<size_t>(image.BlockSize()), kKeptBlockBytes);
  DibImage copy;
  ASSERT_EQ(copy.CopyFrom(image), 1);
  copy.Clear();  // now kept
  FailBlockAllocation(1);
  EXPECT_EQ(copy.CopyFrom(image), 0);
  EXPECT_EQ(copy.IsLoaded(), 0);
  FailBlockAllocation(0);
  EXPECT_EQ(copy.CopyFrom(image), 1);
}

// A thread's thread-local objects constructed before its first kept block outlive the
// kept-block teardown: a picture-sized block they release then is freed at once, not
// kept again, where nothing would ever free it.
struct ReleasedAfterTeardown {
  size_t kept_before = 1;  // what was kept when the late image was released
  size_t kept_after = 1;   // and right after
};
ReleasedAfterTeardown released_after_teardown;

struct LateImage {
  DibImage image;
  ~LateImage() {
    released_after_teardown.kept_before = KeptBlockSize();
    image.Clear();
    released_after_teardown.kept_after = KeptBlockSize();
  }
};

TEST_F(AllocationFailure, ABlockReleasedAfterTheThreadsTeardownIsFreedNotKept) {
  size_t kept_while_running = 0;
  int32_t late_size = 0;
  std::thread worker([&] {
    thread_local LateImage late;  // constructed first, so destroyed after the teardown
    late_size = late.image.Create(640, 480, kPixelColour);
    DibImage scratch;
    if (scratch.Create(320, 480, kPixelColour) > 0) scratch.Clear();
    kept_while_running = KeptBlockSize();
  });
  worker.join();
  ASSERT_EQ(late_size, 921640);
  EXPECT_EQ(kept_while_running, 460840u) << "the scratch picture's block was kept";
  EXPECT_EQ(released_after_teardown.kept_before, 0u) << "the teardown freed the kept block";
  EXPECT_EQ(released_after_teardown.kept_after, 0u) << "the late block is freed, not kept";
}

}  // namespace
}  // namespace mirvak
