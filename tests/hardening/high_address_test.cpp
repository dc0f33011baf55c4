// Picture blocks above 2 GB. This program is large-address-aware like the saver and the
// tool; with every free range below 2 GB reserved first, each new picture block lands
// above it, and reading, copying, dissolving and drawing must give exactly what they give
// with blocks below it: no pointer may be taken as a signed or 31-bit number.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/block_memory.h"
#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "saver/dissolve.h"
#include "saver/frame_composer.h"
#include "saver/sample_picture.h"
#include "tests/support/win32_test_support.h"
#include "win32/picture_drawing.h"

namespace mirvak {
namespace {

constexpr uintptr_t kTwoGB = uintptr_t{1} << 31;

// Reserves (without committing) every free range below 2 GB; released on destruction.
class LowAddressesReserved {
 public:
  LowAddressesReserved() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    uintptr_t at = reinterpret_cast<uintptr_t>(info.lpMinimumApplicationAddress);
    while (at < kTwoGB) {
      MEMORY_BASIC_INFORMATION region;
      if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0) break;
      const uintptr_t base = reinterpret_cast<uintptr_t>(region.BaseAddress);
      uintptr_t end = base + region.RegionSize;
      if (end > kTwoGB || end < base) end = kTwoGB;
      if (region.State == MEM_FREE) {
        // Reservations start on the allocation granularity.
        const uintptr_t granularity = info.dwAllocationGranularity;
        const uintptr_t start = (base + granularity - 1) / granularity * granularity;
        if (start < end) {
          void* reserved = VirtualAlloc(reinterpret_cast<void*>(start), end - start, MEM_RESERVE, PAGE_NOACCESS);
          if (reserved != nullptr) reservations_.push_back(reserved);
        }
      }
      at = end;
    }
  }
  ~LowAddressesReserved() {
    for (void* r : reservations_) VirtualFree(r, 0, MEM_RELEASE);
  }
  size_t Count() const { return reservations_.size(); }

 private:
  std::vector<void*> reservations_;
};

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

// What one pass of the saver's work makes of the picture file at path: the loaded block,
// the working copy after three dissolve steps, the picture shrunk and tiled into a
// 32-bit memory bitmap by GDI and composed fitted and as a grid into frames of our own;
// with the addresses of the two picture blocks.
struct Pass {
  std::vector<uint8_t> loaded, dissolved, stretched, tiled;
  std::vector<uint32_t> composed;  // the frame composer's fitted picture, then its grid
  uintptr_t loaded_at = 0, working_at = 0;
};

std::vector<uint8_t> DrawnPixels(const DibImage& image, bool tiles) {
  BITMAPINFO info = testing::ThirtyTwoBitInfo(400, 300, false);
  void* pixels = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  std::vector<uint8_t> out;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (tiles) {
      DrawTiles(memory, image, NOTSRCCOPY, 400, 300, false);
    } else {
      StretchPicture(memory, image, SRCCOPY, DrawRect{-7, 5, 320, 240});
    }
    GdiFlush();
    out = Bytes(static_cast<const uint8_t*>(pixels), 400 * 300 * 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return out;
}

Pass RunPass(const std::string& path) {
  Pass pass;
  DibImage loaded, working;
  if (loaded.LoadFromFile(path.c_str()) == 0 || working.CopyFrom(loaded) == 0) return pass;
  pass.loaded = Bytes(loaded.Block(), static_cast<size_t>(loaded.BlockSize()));
  pass.loaded_at = reinterpret_cast<uintptr_t>(loaded.Block());
  for (int i = 0; i < 3; ++i) DissolveStep(working);
  pass.working_at = reinterpret_cast<uintptr_t>(working.Block());
  pass.dissolved = Bytes(working.Block(), static_cast<size_t>(working.BlockSize()));
  pass.stretched = DrawnPixels(working, false);
  pass.tiled = DrawnPixels(working, true);
  pass.composed.assign(400 * 300 * 2, 0u);
  const FrameBuffer fitted{pass.composed.data(), 400, 300, 400};
  const FrameBuffer grid{pass.composed.data() + 400 * 300, 400, 300, 400};
  ComposeStretched(fitted, working, ColourTransfer::kInverted, FitRectangle(working.Width(), working.Height(), 400, 300));
  ComposeTiles(grid, working, ColourTransfer::kAsIs, true);
  return pass;
}

TEST(HighAddresses, PicturesAboveTwoGigabytesGiveTheSameResults) {
  // The sample (taken as read) and a reversed-gray 8-bit picture (converted on reading),
  // both beyond the size from which the heap takes blocks straight from the system.
  DibImage sample;
  ASSERT_GT(DrawSamplePicture(&sample), 0);
  const std::string colour_path = "hardening_high_colour.bmp";
  ASSERT_EQ(SaveBmp(sample.Block(), sample.BlockSize(), colour_path.c_str()), 1);
  DibImage gray;
  ASSERT_GT(gray.Create(900, 700, kPixelGray), 0);
  for (int i = 0; i < 256; ++i) {
    RgbQuad& e = gray.Palette()[i];
    e.rgbBlue = e.rgbGreen = e.rgbRed = static_cast<uint8_t>(255 - i);
  }
  for (int64_t i = 0; i < int64_t{900} * 700; ++i) gray.Bits()[i] = sample.Bits()[i * 3 / 2];
  const std::string gray_path = "hardening_high_gray.bmp";
  ASSERT_EQ(SaveBmp(gray.Block(), gray.BlockSize(), gray_path.c_str()), 1);

  for (const std::string& path : {colour_path, gray_path}) {
    SCOPED_TRACE(path);
    const Pass low = RunPass(path);
    ASSERT_FALSE(low.loaded.empty());
    ASSERT_EQ(low.stretched.size(), 400u * 300 * 4);
    Pass high;
    {
      // The block kept from the low pass would come back first.
      ReleaseKeptBlock();
      LowAddressesReserved reserved;
      ASSERT_GT(reserved.Count(), 0u);
      high = RunPass(path);
    }
    EXPECT_GE(high.loaded_at, kTwoGB) << "the program is not large-address-aware, or the heap kept low blocks";
    EXPECT_GE(high.working_at, kTwoGB);
    EXPECT_LT(low.loaded_at, kTwoGB);
    EXPECT_TRUE(high.loaded == low.loaded);
    EXPECT_TRUE(high.dissolved == low.dissolved);
    EXPECT_TRUE(high.stretched == low.stretched);
    EXPECT_TRUE(high.tiled == low.tiled);
    EXPECT_TRUE(high.composed == low.composed);
  }
  std::remove(colour_path.c_str());
  std::remove(gray_path.c_str());
}

}  // namespace
}  // namespace mirvak
