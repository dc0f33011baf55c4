// The shared picture drawing under Wine: the fitted picture in a window's client area,
// read back exactly.
#include "win32/picture_drawing.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/dib_image.h"
#include "tests/support/win32_test_support.h"

namespace mirvak {
namespace {

constexpr wchar_t kFrameClass[] = L"MirvakPictureDrawingTest";
// One colour in every pixel, so that any stretching shows the same bytes; as the screen
// shows it, 0x00RRGGBB.
constexpr uint8_t kBlue = 0x30, kGreen = 0x60, kRed = 0x90;
constexpr uint32_t kShown = 0x906030;

class DrawFittedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = testing::StillWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kFrameClass;
    RegisterClassW(&wc);
  }

  void TearDown() override {
    DestroyScreenFrame(kept_);
    if (frame_ != nullptr) DestroyWindow(frame_);
  }

  // A borderless frame whose client area is width x height, filled black.
  void OpenFrame(int width, int height) {
    width_ = width;
    height_ = height;
    frame_ = CreateWindowExW(WS_EX_TOPMOST, kFrameClass, L"frame", WS_POPUP | WS_VISIBLE, 0, 0,
                             width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(frame_, nullptr);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    HDC dc = GetDC(frame_);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(frame_, dc);
  }

  static void Paint(DibImage& image, int32_t width, int32_t height) {
    ASSERT_GT(image.Create(width, height, kPixelColour), 0);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = image.Bits() + y * image.Stride();
      for (int32_t x = 0; x < width; ++x) {
        row[3 * x] = kBlue;
        row[3 * x + 1] = kGreen;
        row[3 * x + 2] = kRed;
      }
    }
  }

  // The rows of the frame that show colour, and whether each such row shows it in every
  // pixel while the others are black throughout.
  void ExpectBand(uint32_t colour, int first_row, int rows) {
    GdiFlush();
    const std::vector<uint32_t> pixels = testing::CapturePixels(frame_, width_, height_);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width_) * static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y) {
      const bool inside = y >= first_row && y < first_row + rows;
      int wrong = 0;
      for (int x = 0; x < width_; ++x) wrong += pixels[y * width_ + x] != (inside ? colour : 0u);
      EXPECT_EQ(wrong, 0) << "row " << y << (inside ? " inside" : " outside") << " the picture";
    }
  }

  HWND frame_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  ScreenFrame kept_;
};

// 90 / 33 x 11 is just under 30 in double precision: 90 x 29 pixels at (0, 15).
TEST_F(DrawFittedTest, WiderPictureTakesTheWidthCentredVertically) {
  OpenFrame(90, 60);
  DibImage picture;
  Paint(picture, 33, 11);
  DrawFitted(frame_, picture, ColourTransfer::kAsIs, kept_);
  ExpectBand(kShown, 15, 29);
}

TEST_F(DrawFittedTest, InvertedWithTheColourTransfer) {
  OpenFrame(90, 60);
  DibImage picture;
  Paint(picture, 33, 11);
  DrawFitted(frame_, picture, ColourTransfer::kInverted, kept_);
  ExpectBand(~kShown & 0xFFFFFF, 15, 29);
}

TEST_F(DrawFittedTest, EmptyPictureDrawsNothing) {
  OpenFrame(90, 60);
  DibImage empty;
  DrawFitted(frame_, empty, ColourTransfer::kAsIs, kept_);
  ExpectBand(kShown, 0, 0);
}

// A picture drawn smaller than it is keeps whole pixels whatever stretch mode the
// context had, and the context gets its own mode back; drawn at its size or larger, the
// mode is left alone. Two pixels, red and green, shrunk into one: ANDed (BLACKONWHITE)
// they give black, ORed (WHITEONBLACK) yellow, averaged (HALFTONE) a dark yellow; kept
// whole (COLORONCOLOR), red or green.
TEST(StretchPicture, ShrunkDrawsKeepWholePixelsAndPutTheContextsModeBack) {
  DibImage picture;
  ASSERT_GT(picture.Create(2, 1, kPixelColour), 0);
  const uint8_t red_green[6] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00};
  std::memcpy(picture.Bits(), red_green, sizeof red_green);

  BITMAPINFO info = testing::ThirtyTwoBitInfo(4, 4, true);
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(target, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HGDIOBJ previous = SelectObject(dc, target);
  const auto* pixels = static_cast<const uint32_t*>(bits);

  const struct { int mode; const char* name; } modes[] = {
      {BLACKONWHITE, "BLACKONWHITE"}, {WHITEONBLACK, "WHITEONBLACK"}, {COLORONCOLOR, "COLORONCOLOR"},
      {HALFTONE, "HALFTONE"}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    ASSERT_NE(SetStretchBltMode(dc, m.mode), 0);
    StretchPicture(dc, picture, SRCCOPY, DrawRect{0, 0, 1, 1});
    GdiFlush();
    const uint32_t shown = pixels[0] & 0xFFFFFF;
    EXPECT_TRUE(shown == 0xFF0000u || shown == 0x00FF00u) << std::hex << "shrunk into 0x" << shown;
    EXPECT_EQ(GetStretchBltMode(dc), m.mode) << "after a shrunk draw";
    StretchPicture(dc, picture, SRCCOPY, DrawRect{0, 1, 2, 1});
    StretchPicture(dc, picture, SRCCOPY, DrawRect{0, 2, 4, 2});
    GdiFlush();
    EXPECT_EQ(pixels[4] & 0xFFFFFF, 0xFF0000u) << "at its size";
    EXPECT_EQ(pixels[5] & 0xFFFFFF, 0x00FF00u) << "at its size";
    EXPECT_EQ(GetStretchBltMode(dc), m.mode) << "after draws at its size and larger";
  }
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(target);
}

}  // namespace
}  // namespace mirvak
