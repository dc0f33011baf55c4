// The saver window when memory runs short: ScreenSaverProc in a window of known size,
// ticked by hand, with the block allocation of a filter step or a restore made to fail.
// The picture then stays as it is on the screen, and the saver goes on running and
// dissolving once memory is back.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/block_memory.h"
#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "win32/saver_window.h"
#include "win32/screensaver_host.h"
#include "tests/support/win32_test_support.h"

namespace mirvak {
namespace {

constexpr int32_t kWindowWidth = 160;
constexpr int32_t kWindowHeight = 120;
constexpr wchar_t kTestClass[] = L"MirvakSaverTickAllocationTest";
constexpr UINT_PTR kRedrawTimer = 99;  // neither of the saver's timers: the frame drawn again

class SaverTickAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    hMainInstance = GetModuleHandleW(nullptr);
    DeleteFileA(testing::SettingsIniPath().c_str());
    testing::RegisterBlackWindowClass(kTestClass, ScreenSaverProc);

    // A picture with fine texture, which every Sobel step changes.
    DibImage picture;
    ASSERT_GT(picture.Create(61, 43, kPixelColour), 0);
    for (int32_t i = 0; i < picture.Stride() * picture.Height(); ++i) {
      picture.Bits()[i] = static_cast<uint8_t>((i * 73 + (i / 7) * 29) % 251);
    }
    path_ = "saver_tick_allocation.bmp";
    ASSERT_EQ(SaveBmp(picture.Block(), picture.BlockSize(), path_.c_str()), 1);
    testing::WriteSaverSetting("FilePath", path_);
    testing::WriteSaverSetting("ViewMode", "1");
    testing::WriteSaverSetting("TimeOut", "0");

    window_ = CreateWindowExW(0, kTestClass, L"saver", WS_POPUP | WS_VISIBLE, 0, 0, kWindowWidth, kWindowHeight,
                              nullptr, nullptr, hMainInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    UpdateWindow(window_);
    // The test delivers the timer messages itself.
    KillTimer(window_, kDissolveTimer);
    KillTimer(window_, kRestoreTimer);
  }

  void TearDown() override {
    FailBlockAllocation(0);
    if (window_ != nullptr) DestroyWindow(window_);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    DeleteFileA(testing::SettingsIniPath().c_str());
    DeleteFileA(path_.c_str());
  }

  // One tick; returns what the window shows after it.
  std::vector<uint32_t> Tick(UINT_PTR timer, int64_t failing_allocation) {
    FailBlockAllocation(failing_allocation);
    SendMessageW(window_, WM_TIMER, timer, 0);
    GdiFlush();
    if (failing_allocation != 0) {
      EXPECT_GE(BlockAllocationCount(), failing_allocation) << "the tick asked for memory";
    }
    FailBlockAllocation(0);
    return testing::CapturePixels(window_, kWindowWidth, kWindowHeight);
  }

  bool Running() {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return false;
    return IsWindow(window_) != 0;
  }

  HWND window_ = nullptr;
  std::string path_;
};

// Each tick first takes the filter step the tick before left pending, then draws: a
// tick whose step cannot get a block draws the frame before it again.
TEST_F(SaverTickAllocation, AFilterStepWithoutMemoryLeavesThePictureStill) {
  const std::vector<uint32_t> first = Tick(kDissolveTimer, 0);  // the loaded picture
  const std::vector<uint32_t> second = Tick(kDissolveTimer, 0);
  ASSERT_NE(first, second) << "the picture dissolves";
  EXPECT_EQ(Tick(kDissolveTimer, 1), second) << "the same frame again";
  EXPECT_TRUE(Running());
  const std::vector<uint32_t> fourth = Tick(kDissolveTimer, 0);
  EXPECT_NE(fourth, second) << "it dissolves on";
  EXPECT_EQ(Tick(kDissolveTimer, 1), fourth) << "and is still again after a second failure";
  EXPECT_NE(Tick(kDissolveTimer, 0), fourth) << "with memory back it dissolves on";
  EXPECT_TRUE(Running());
}

TEST_F(SaverTickAllocation, ARestoreWithoutMemoryKeepsTheDissolvedPicture) {
  const std::vector<uint32_t> loaded = Tick(kDissolveTimer, 0);
  Tick(kDissolveTimer, 0);
  const std::vector<uint32_t> dissolved = Tick(kDissolveTimer, 0);
  ASSERT_NE(dissolved, loaded);
  // A redraw (any other timer) takes the step the last tick left pending, so the restore
  // tick's first block is the restore's own copy of the loaded picture, which fails.
  Tick(kRedrawTimer, 0);
  const std::vector<uint32_t> restore_failed = Tick(kRestoreTimer, 1);
  EXPECT_TRUE(Running());
  EXPECT_EQ(Tick(kDissolveTimer, 0), restore_failed) << "not restored, and the picture still";
  // A restore with memory brings the picture back: the next tick shows it.
  Tick(kRestoreTimer, 0);
  EXPECT_EQ(Tick(kDissolveTimer, 0), loaded);
  EXPECT_TRUE(Running());
}

}  // namespace
}  // namespace mirvak
