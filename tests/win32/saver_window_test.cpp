// The saver window under Wine: a window of known size whose procedure is
// ScreenSaverProc, driven tick by tick, with what it shows read back exactly.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/area_shrink.h"
#include "filters/edge_filter.h"
#include "filters/edge_kernels.h"
#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "win32/picture_drawing.h"
#include "win32/saver_window.h"
#include "win32/screensaver_host.h"
#include "saver/saver_random.h"
#include "saver/view_geometry.h"
#include "tests/support/import_patch.h"
#include "tests/support/win32_test_support.h"

namespace mirvak {
namespace {

// The saver's calls to SetTimer, recorded.
struct TimerCall {
  UINT_PTR id;
  UINT period_ms;
};
std::vector<TimerCall> timer_calls;
using SetTimerFunction = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
SetTimerFunction real_set_timer = nullptr;
UINT_PTR WINAPI RecordingSetTimer(HWND hwnd, UINT_PTR id, UINT period_ms, TIMERPROC proc) {
  timer_calls.push_back({id, period_ms});
  return real_set_timer(hwnd, id, period_ms, proc);
}
unsigned pinned_seed = 0;

void WatchSystemCalls() {
  if (real_set_timer == nullptr) {
    real_set_timer = reinterpret_cast<SetTimerFunction>(
        testing::ReplaceImport("user32.dll", "SetTimer", reinterpret_cast<void*>(RecordingSetTimer)));
  }
}

constexpr int32_t kWindowWidth = 320;
constexpr int32_t kWindowHeight = 240;
constexpr wchar_t kTestClass[] = L"MirvakSaverWindowTest";

// A picture with no black pixel, every byte different by place, so a flipped row,
// swapped channel or shifted cell shows.
void PaintPicture(DibImage& image) {
  for (int32_t y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.Bits() + y * image.Stride();
    const int32_t bytes = image.Kind() == kPixelColour ? 3 * image.Width() : image.Width();
    for (int32_t i = 0; i < bytes; ++i) {
      const int32_t x = image.Kind() == kPixelColour ? i / 3 : i;
      row[i] = static_cast<uint8_t>(1 + ((x * 13 + y * 7 + (i % 3) * 60 + (x / 9) * (y / 7) * 40) % 250));
    }
  }
}

// The colour a picture pixel shows as on a 24-bit screen (0x00RRGGBB); y from the top.
uint32_t PicturePixel(const DibImage& image, int32_t x, int32_t y, bool inverted) {
  const uint8_t* row = image.Bits() + (image.Height() - 1 - y) * image.Stride();
  uint32_t b, g, r;
  if (image.Kind() == kPixelColour) {
    b = row[3 * x];
    g = row[3 * x + 1];
    r = row[3 * x + 2];
  } else {
    b = g = r = row[x];
  }
  const uint32_t colour = r << 16 | g << 8 | b;
  return inverted ? ~colour & 0xFFFFFF : colour;
}

struct Screen {
  std::vector<uint32_t> pixels;
  uint32_t At(int32_t x, int32_t y) const { return pixels[y * kWindowWidth + x] & 0xFFFFFF; }
};

class SaverWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hMainInstance = GetModuleHandleW(nullptr);
    WatchSystemCalls();
    ASSERT_NE(real_set_timer, nullptr) << "SetTimer is imported from user32.dll";
    timer_calls.clear();
    PinSaverSeed(false, 0);
    DeleteFileA(testing::SettingsIniPath().c_str());
    testing::RegisterBlackWindowClass(kTestClass, ScreenSaverProc);
  }

  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
    DeleteFileA(testing::SettingsIniPath().c_str());
    DeleteFileA(picture_path_.c_str());
  }

  // Saves the picture where FilePath will name it.
  void UsePicture(int32_t width, int32_t height, int32_t kind) {
    ASSERT_GT(picture_.Create(width, height, kind), 0);
    PaintPicture(picture_);
    picture_path_ = std::string("saver_window_") +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
    ASSERT_EQ(SaveBmp(picture_.Block(), picture_.BlockSize(), picture_path_.c_str()), 1);
    testing::WriteSaverSetting("FilePath", picture_path_);
  }

  // Creates the window; the test then delivers the timer messages itself.
  void Open() {
    window_ = CreateWindowExW(0, kTestClass, L"saver", WS_POPUP | WS_VISIBLE, 0, 0, kWindowWidth,
                              kWindowHeight, nullptr, nullptr, hMainInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    UpdateWindow(window_);
    restore_timer_was_set_ = KillTimer(window_, kRestoreTimer) != 0;
    ASSERT_NE(KillTimer(window_, kDissolveTimer), 0) << "the 50 ms timer is always set";
    Pump();
  }

  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit_posted_ = true;
        continue;
      }
      DispatchMessageW(&msg);
    }
  }

  void Tick(UINT_PTR timer = kDissolveTimer) {
    SendMessageW(window_, WM_TIMER, timer, 0);
    GdiFlush();
  }

  Screen Capture() {
    Screen screen;
    screen.pixels = testing::CapturePixels(window_, kWindowWidth, kWindowHeight);
    return screen;
  }

  // Counts the places where the screen differs from the picture drawn at (left, top)
  // at its own size, over the part inside the window.
  int Mismatches(const Screen& screen, const DibImage& image, int32_t left, int32_t top, bool inverted) {
    int mismatches = 0;
    for (int32_t y = 0; y < image.Height(); ++y) {
      for (int32_t x = 0; x < image.Width(); ++x) {
        const int32_t sx = left + x, sy = top + y;
        if (sx < 0 || sy < 0 || sx >= kWindowWidth || sy >= kWindowHeight) continue;
        if (screen.At(sx, sy) != PicturePixel(image, x, y, inverted)) ++mismatches;
      }
    }
    return mismatches;
  }

  HWND window_ = nullptr;
  DibImage picture_;
  std::string picture_path_;
  bool restore_timer_was_set_ = false;
  bool quit_posted_ = false;
};

// One Sobel step at 0.23 by the plain reference convolution, in place.
void ReferenceSobelStep(DibImage& image) {
  DibImage next;
  ASSERT_GT(next.Create(image.Width(), image.Height(), image.Kind()), 0);
  const int32_t channels = image.Kind() == kPixelColour ? 3 : 1;
  ReferencePairConvolution(image.Bits(), image.Stride(), next.Bits(), next.Stride(), image.Width(),
                           image.Height(), channels, 1, 0.23);
  image.MoveFrom(next);
}

bool IsBlackOutside(const Screen& screen, const DrawRect& r) {
  for (int32_t y = 0; y < kWindowHeight; ++y) {
    for (int32_t x = 0; x < kWindowWidth; ++x) {
      const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      if (!inside && screen.At(x, y) != 0) return false;
    }
  }
  return true;
}

TEST_F(SaverWindowTest, CentredDissolveFollowsTheFilterStepByStep) {
  for (const auto& [kind, blt_mode] : {std::pair{kPixelColour, 0}, std::pair{kPixelGray, 7},
                                       std::pair{kPixelColour, 1}}) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind << " BltMode " << blt_mode);
    UsePicture(101, 67, kind);
    testing::WriteSaverSetting("ViewMode", "1");
    testing::WriteSaverSetting("BltMode", std::to_string(blt_mode));
    testing::WriteSaverSetting("TimeOut", "0");
    Open();
    EXPECT_FALSE(restore_timer_was_set_) << "TimeOut 0 never restores";
    const DrawRect at = CentredRectangle(101, 67, kWindowWidth, kWindowHeight);
    DibImage expected;
    ASSERT_EQ(expected.CopyFrom(picture_), 1);
    for (int tick = 0; tick < 6; ++tick) {
      Tick();
      const Screen screen = Capture();
      ASSERT_EQ(Mismatches(screen, expected, at.x, at.y, blt_mode != 0), 0) << "tick " << tick;
      ASSERT_TRUE(IsBlackOutside(screen, at)) << "tick " << tick;
      ReferenceSobelStep(expected);
    }
    DestroyWindow(window_);
    window_ = nullptr;
    Pump();
    EXPECT_TRUE(quit_posted_) << "WM_DESTROY posts the quit message";
    quit_posted_ = false;
  }
}

// The dissolve runs every 50 ms; the restore interval is the stored "TimeOut" in
// milliseconds as it stands, and a "TimeOut" of 0 sets no restore timer.
TEST_F(SaverWindowTest, TimersRunEveryFiftyMsAndRestoreAtTheStoredMilliseconds) {
  UsePicture(20, 10, kPixelColour);
  for (const auto& [timeout, calls] :
       {std::pair<const char*, std::vector<std::pair<UINT_PTR, UINT>>>{"2500", {{1, 50}, {2, 2500}}},
        {"0", {{1, 50}}},
        {"15000", {{1, 50}, {2, 15000}}}}) {
    SCOPED_TRACE(timeout);
    testing::WriteSaverSetting("TimeOut", timeout);
    timer_calls.clear();
    Open();
    std::vector<std::pair<UINT_PTR, UINT>> seen;
    for (const TimerCall& call : timer_calls) seen.emplace_back(call.id, call.period_ms);
    EXPECT_EQ(seen, calls);
    DestroyWindow(window_);
    window_ = nullptr;
    Pump();
  }
}

TEST_F(SaverWindowTest, RestoreBringsThePictureBackAndKeepsTheMode) {
  UsePicture(64, 40, kPixelColour);
  testing::WriteSaverSetting("ViewMode", "1");
  testing::WriteSaverSetting("TimeOut", "500");
  Open();
  EXPECT_TRUE(restore_timer_was_set_);
  const DrawRect at = CentredRectangle(64, 40, kWindowWidth, kWindowHeight);
  for (int tick = 0; tick < 3; ++tick) Tick();
  EXPECT_GT(Mismatches(Capture(), picture_, at.x, at.y, false), 0) << "the picture has dissolved";
  // The restore tick draws the dissolved picture once more, then restores it.
  Tick(kRestoreTimer);
  Tick();
  EXPECT_EQ(Mismatches(Capture(), picture_, at.x, at.y, false), 0);
}

TEST_F(SaverWindowTest, FitScalesToTheWindowByThePicturesSides) {
  // Taller than wide: the window's height, and a width of 40 * (240 / 50) = 192.
  UsePicture(40, 50, kPixelColour);
  testing::WriteSaverSetting("ViewMode", "0");
  Open();
  Tick();
  const Screen screen = Capture();
  const DrawRect r = FitRectangle(40, 50, kWindowWidth, kWindowHeight);
  ASSERT_EQ(r.x, 64);
  ASSERT_EQ(r.width, 192);
  EXPECT_TRUE(IsBlackOutside(screen, r));
  int black_inside = 0;
  for (int32_t y = r.y; y < r.y + r.height; ++y) {
    for (int32_t x = r.x; x < r.x + r.width; ++x) black_inside += screen.At(x, y) == 0;
  }
  EXPECT_EQ(black_inside, 0) << "the rectangle is covered";
  // Enlarging repeats pixels: the picture's corners land in the rectangle's corners.
  EXPECT_EQ(screen.At(r.x, 0), PicturePixel(picture_, 0, 0, false));
  EXPECT_EQ(screen.At(r.x + r.width - 1, kWindowHeight - 1), PicturePixel(picture_, 39, 49, false));
}

// Fit at the screen's scale: a picture twice the fitted size (1280 x 960, fitted to
// 320 x 240, as a 4000 x 3000 photo is to 1920 x 1440) is shown as its area shrink,
// 1:1, dissolved and restored at that size, tick by tick.
TEST_F(SaverWindowTest, FitDissolvesTheAreaShrinkOfALargerPicture) {
  UsePicture(4 * kWindowWidth, 4 * kWindowHeight, kPixelColour);
  testing::WriteSaverSetting("ViewMode", "0");
  testing::WriteSaverSetting("TimeOut", "1000");
  Open();
  const DrawRect at = FitRectangle(picture_.Width(), picture_.Height(), kWindowWidth, kWindowHeight);
  DibImage shrunk, expected;
  ASSERT_EQ(ShrinkByArea(picture_, at.width, at.height, shrunk), kShrinkDone);
  ASSERT_EQ(expected.CopyFrom(shrunk), 1);
  for (int tick = 0; tick < 7; ++tick) {
    // The restore tick shows the frame as it stands, then restores the shrunk copy.
    const bool restore = tick == 4;
    Tick(restore ? kRestoreTimer : kDissolveTimer);
    const Screen screen = Capture();
    ASSERT_EQ(Mismatches(screen, expected, at.x, at.y, false), 0) << "tick " << tick;
    if (restore) {
      ASSERT_EQ(expected.CopyFrom(shrunk), 1);
    } else {
      ReferenceSobelStep(expected);
    }
  }
}

// Centred, a picture larger than the window: the bounded steps show what full steps show.
TEST_F(SaverWindowTest, CentredLargerThanTheWindowFollowsTheFullSteps) {
  UsePicture(3 * kWindowWidth + 7, 2 * kWindowHeight + 3, kPixelColour);
  testing::WriteSaverSetting("ViewMode", "1");
  testing::WriteSaverSetting("TimeOut", "1000");
  Open();
  const DrawRect at = CentredRectangle(picture_.Width(), picture_.Height(), kWindowWidth, kWindowHeight);
  DibImage expected;
  ASSERT_EQ(expected.CopyFrom(picture_), 1);
  for (int tick = 0; tick < 8; ++tick) {
    Tick();
    ASSERT_EQ(Mismatches(Capture(), expected, at.x, at.y, false), 0) << "tick " << tick;
    ReferenceSobelStep(expected);
  }
}

TEST_F(SaverWindowTest, TilesCoverEveryCell) {
  for (const int blt_mode : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "BltMode " << blt_mode);
    UsePicture(100, 70, kPixelColour);
    testing::WriteSaverSetting("ViewMode", "2");
    testing::WriteSaverSetting("BltMode", std::to_string(blt_mode));
    Open();
    Tick();
    const Screen screen = Capture();
    int cells = 0;
    ForEachTileCell(100, 70, kWindowWidth, kWindowHeight, false, [&](int32_t x, int32_t y) {
      EXPECT_EQ(Mismatches(screen, picture_, x, y, blt_mode != 0), 0) << x << "," << y;
      ++cells;
    });
    EXPECT_EQ(cells, 16);
    DestroyWindow(window_);
    window_ = nullptr;
    Pump();
  }
}

TEST_F(SaverWindowTest, GridDrawsACheckerboardAndLeavesTheOtherCells) {
  UsePicture(100, 70, kPixelColour);
  testing::WriteSaverSetting("ViewMode", "3");
  testing::WriteSaverSetting("BltMode", "1");
  Open();
  // Something already on the screen stays in the cells the grid does not draw.
  HDC dc = GetDC(window_);
  RECT all{0, 0, kWindowWidth, kWindowHeight};
  HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  ReleaseDC(window_, dc);
  Tick();
  const Screen screen = Capture();
  ForEachTileCell(100, 70, kWindowWidth, kWindowHeight, true, [&](int32_t x, int32_t y) {
    EXPECT_EQ(Mismatches(screen, picture_, x, y, true), 0) << x << "," << y;
  });
  EXPECT_EQ(screen.At(150, 10), 0x0AC81Eu) << "band 0, cell 1 is not drawn";
  EXPECT_EQ(screen.At(10, 100), 0x0AC81Eu) << "band 1, cell 0 is not drawn";
  EXPECT_EQ(screen.At(150, 160), 0x0AC81Eu) << "band 2, cell 1 is not drawn";
}

// Finds where a picture was drawn at its own size inside the window.
bool FindPicture(const Screen& screen, const DibImage& image, int32_t& found_x, int32_t& found_y) {
  for (int32_t y = 0; y + image.Height() <= kWindowHeight; ++y) {
    for (int32_t x = 0; x + image.Width() <= kWindowWidth; ++x) {
      if (screen.At(x, y) != PicturePixel(image, 0, 0, false)) continue;
      bool all = true;
      for (int32_t py = 0; py < image.Height() && all; py += 7) {
        for (int32_t px = 0; px < image.Width() && all; px += 5) {
          all = screen.At(x + px, y + py) == PicturePixel(image, px, py, false);
        }
      }
      if (!all) continue;
      found_x = x;
      found_y = y;
      return true;
    }
  }
  return false;
}

TEST_F(SaverWindowTest, MovingBouncesAndLeavesATrail) {
  // Room of 20 x 30: the picture turns at every edge within 60 ticks.
  UsePicture(300, 210, kPixelColour);
  testing::WriteSaverSetting("ViewMode", "4");
  testing::WriteSaverSetting("TimeOut", "0");
  Open();
  Tick();
  Motion motion;
  ASSERT_TRUE(FindPicture(Capture(), picture_, motion.x, motion.y));
  // The first draw stepped by (1, 1) from a random start in the room.
  EXPECT_GE(motion.x, 1);
  EXPECT_LE(motion.x, 20);
  EXPECT_GE(motion.y, 1);
  EXPECT_LE(motion.y, 30);

  DibImage expected;
  ASSERT_EQ(expected.CopyFrom(picture_), 1);
  RunEdgeFilterTimed(expected, 0, 1, 0.23);
  const Motion first = motion;
  int turns_x = 0, turns_y = 0;
  for (int tick = 0; tick < 60; ++tick) {
    const Motion before = motion;
    NextBouncePosition(motion, 300, 210, kWindowWidth, kWindowHeight);
    turns_x += motion.dx != before.dx;
    turns_y += motion.dy != before.dy;
    Tick();
    const Screen screen = Capture();
    ASSERT_EQ(Mismatches(screen, expected, motion.x, motion.y, false), 0)
        << "tick " << tick << " at " << motion.x << "," << motion.y;
    if (tick == 0) {
      // The column the picture left keeps the first draw: the trail. It is the left
      // column when the picture went on to the right, the right one when it turned.
      const int32_t column = motion.dx > 0 ? 0 : 299;
      for (int32_t row = 1; row < 210; ++row) {
        ASSERT_EQ(screen.At(first.x + column, first.y + row), PicturePixel(picture_, column, row, false))
            << row;
      }
    }
    RunEdgeFilterTimed(expected, 0, 1, 0.23);
  }
  EXPECT_GE(turns_x, 2);
  EXPECT_GE(turns_y, 1);
}

// Which display method drew a picture with no black pixel onto a black window: the
// mode 0..4 whose layout matches the non-black pixels exactly, or -1.
int DrawnMode(const Screen& screen, int32_t w, int32_t h) {
  std::vector<uint8_t> lit(screen.pixels.size());
  int32_t left = kWindowWidth, top = kWindowHeight, right = -1, bottom = -1;
  for (int32_t y = 0; y < kWindowHeight; ++y) {
    for (int32_t x = 0; x < kWindowWidth; ++x) {
      if (screen.At(x, y) == 0) continue;
      lit[y * kWindowWidth + x] = 1;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  auto matches = [&](const std::vector<DrawRect>& rects) {
    std::vector<uint8_t> want(lit.size());
    for (const DrawRect& r : rects) {
      for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.height, kWindowHeight); ++y) {
        for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.width, kWindowWidth); ++x) want[y * kWindowWidth + x] = 1;
      }
    }
    return want == lit;
  };
  auto cells = [&](bool grid) {
    std::vector<DrawRect> rects;
    ForEachTileCell(w, h, kWindowWidth, kWindowHeight, grid, [&](int32_t x, int32_t y) { rects.push_back({x, y, w, h}); });
    return rects;
  };
  if (matches({FitRectangle(w, h, kWindowWidth, kWindowHeight)})) return 0;
  if (matches({CentredRectangle(w, h, kWindowWidth, kWindowHeight)})) return 1;
  if (matches(cells(false))) return 2;
  if (matches(cells(true))) return 3;
  // Moving: one picture-sized rectangle where the bounce can take it, x from -1 to
  // W - w and y from -1 to H - h + 1, so one column or row of it may lie past an edge.
  if (right < 0) return -1;
  const int32_t lit_width = right - left + 1;
  const int32_t lit_height = bottom - top + 1;
  int32_t x = left;
  int32_t y = top;
  if (lit_width == w - 1 && left == 0) x = -1;
  if (lit_height == h - 1 && top == 0) y = -1;
  const bool whole_width = lit_width == w || (lit_width == w - 1 && left == 0);
  const bool whole_height = lit_height == h || (lit_height == h - 1 && (top == 0 || bottom == kWindowHeight - 1));
  if (whole_width && whole_height && x >= -1 && x <= kWindowWidth - w && y >= -1 &&
      y <= kWindowHeight - h + 1 && matches({{x, y, w, h}})) {
    return 4;
  }
  return -1;
}

// The modes random mode picks, by replaying the saver's generator from the seed: two
// numbers for the start position, then Next() % 5 at the start and at each restore.
std::vector<int> ReplayedModes(unsigned seed, int restores) {
  SaverRandom random(seed);
  random.Next();
  random.Next();
  std::vector<int> modes;
  for (int i = 0; i <= restores; ++i) modes.push_back(random.Next() % 5);
  return modes;
}

// The saver's generator follows the C library's rule, so these seeds give the numbers
// srand gave them when the saver seeded it with the time in seconds. In a process of its own
// (as CTest runs each case) the first three, in this order, put the moving picture one
// row past the window's edge when it is identified, which the bounce allows: at
// y = H - h + 1 after restore 9, at y = -1 after restore 17 (the velocity carries over
// from the previous window), at y = H - h + 1 after restore 3. An earlier version of
// this test, which knew the picture only wholly inside the window, failed with them.
TEST_F(SaverWindowTest, RandomModeBlacksOutOnRestoreAndDrawsAModeOfZeroToFour) {
  UsePicture(100, 70, kPixelColour);
  testing::WriteSaverSetting("ViewMode", "5");
  testing::WriteSaverSetting("TimeOut", "1000");
  constexpr int kRestores = 25;
  for (unsigned seed : {1700000003u, 1700000147u, 1700000192u, 1700000000u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const std::vector<int> expected = ReplayedModes(seed, kRestores);
    PinSaverSeed(true, seed);
    Open();
    Tick();
    std::vector<int> modes{DrawnMode(Capture(), 100, 70)};
    for (int restore = 0; restore < kRestores; ++restore) {
      Tick();
      Tick(kRestoreTimer);
      const Screen after_restore = Capture();
      int lit = 0;
      for (uint32_t p : after_restore.pixels) lit += (p & 0xFFFFFF) != 0;
      ASSERT_EQ(lit, 0) << "the restore fills the window with black";
      Tick();
      modes.push_back(DrawnMode(Capture(), 100, 70));
    }
    // A new pick at every restore, from all five modes.
    EXPECT_EQ(modes, expected);
    for (int mode = 0; mode <= 4; ++mode) {
      EXPECT_NE(std::find(modes.begin(), modes.end(), mode), modes.end()) << "mode " << mode;
    }
    DestroyWindow(window_);
    window_ = nullptr;
    Pump();
  }
}

// The oracle: what GDI itself shows for each display method when it draws the picture
// (StretchDIBits of the whole picture, COLORONCOLOR when shrunk, tiles through a memory
// bitmap; for a picture fit shrinks, its area shrink 1:1), read back from the screen. The saver's composed frame must show the same,
// pixel for pixel, in every method and transfer, for pictures smaller and larger than
// the window, gray and colour, stretched up and down, moving and panning; what the
// window showed before stays where the method draws nothing.
TEST_F(SaverWindowTest, EveryMethodShowsWhatGdiDrawsItself) {
  constexpr wchar_t kStillClass[] = L"MirvakSaverWindowOracle";
  WNDCLASSW still{};
  still.lpfnWndProc = testing::StillWindowProc;
  still.hInstance = hMainInstance;
  still.lpszClassName = kStillClass;
  RegisterClassW(&still);
  const COLORREF before = RGB(10, 200, 30);
  auto fill = [&](HWND window) {
    HDC dc = GetDC(window);
    RECT all{0, 0, kWindowWidth, kWindowHeight};
    HBRUSH brush = CreateSolidBrush(before);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(window, dc);
  };
  struct PictureCase {
    int32_t w, h, kind;
  };
  const PictureCase pictures[] = {
      {173, 97, kPixelColour},   // smaller: fit enlarges, centred inside, 2 x 3 tiles
      {517, 389, kPixelColour},  // larger on both axes: fit shrinks, centred and moving pan
      {61, 200, kPixelGray},     // taller than wide: fit by the height
      {1000, 300, kPixelGray},   // wider: fit shrinks to the width, tall cells
      {350, 90, kPixelColour},   // wider than the window only: moving pans along x
  };
  pinned_seed = 4242;
  PinSaverSeed(true, pinned_seed);
  for (const PictureCase& p : pictures) {
    UsePicture(p.w, p.h, p.kind);
    for (int32_t mode = 0; mode <= 4; ++mode) {
      for (int32_t blt_mode : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << p.w << "x" << p.h << " mode " << mode << " BltMode " << blt_mode);
        testing::WriteSaverSetting("ViewMode", std::to_string(mode));
        testing::WriteSaverSetting("BltMode", std::to_string(blt_mode));
        Open();
        fill(window_);
        Tick();
        const Screen composed = Capture();
        DestroyWindow(window_);
        window_ = nullptr;
        Pump();

        HWND oracle = CreateWindowExW(0, kStillClass, L"oracle", WS_POPUP | WS_VISIBLE, 0, 0, kWindowWidth,
                                      kWindowHeight, nullptr, nullptr, hMainInstance, nullptr);
        ASSERT_NE(oracle, nullptr);
        Pump();
        fill(oracle);
        const DWORD rop = blt_mode == 0 ? SRCCOPY : NOTSRCCOPY;
        HDC dc = GetDC(oracle);
        switch (mode) {
          case 0: {
            // A picture fit shrinks is shown as its area shrink, drawn 1:1.
            const DrawRect fit = FitRectangle(p.w, p.h, kWindowWidth, kWindowHeight);
            DibImage shrunk;
            if (fit.width < p.w) {
              ASSERT_EQ(ShrinkByArea(picture_, fit.width, fit.height, shrunk), kShrinkDone);
              StretchPicture(dc, shrunk, rop, fit);
            } else {
              StretchPicture(dc, picture_, rop, fit);
            }
            break;
          }
          case 1:
            StretchPicture(dc, picture_, rop, CentredRectangle(p.w, p.h, kWindowWidth, kWindowHeight));
            break;
          case 2:
          case 3:
            DrawTiles(dc, picture_, rop, kWindowWidth, kWindowHeight, mode == 3);
            break;
          default: {
            // The start the saver drew from the pinned seed, and its first bounce step.
            SaverRandom random(pinned_seed);
            Motion motion;
            motion.x = RandomStart(random.Next(), kWindowWidth - p.w);
            motion.y = RandomStart(random.Next(), kWindowHeight - p.h);
            NextBouncePosition(motion, p.w, p.h, kWindowWidth, kWindowHeight);
            StretchPicture(dc, picture_, rop, DrawRect{motion.x, motion.y, p.w, p.h});
            break;
          }
        }
        ReleaseDC(oracle, dc);
        GdiFlush();
        Screen literal;
        literal.pixels = testing::CapturePixels(oracle, kWindowWidth, kWindowHeight);
        DestroyWindow(oracle);
        Pump();

        int mismatches = 0, lit = 0;
        for (int32_t y = 0; y < kWindowHeight; ++y) {
          for (int32_t x = 0; x < kWindowWidth; ++x) {
            mismatches += composed.At(x, y) != literal.At(x, y);
            lit += composed.At(x, y) != 0x0AC81Eu;
          }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(lit, kWindowWidth * kWindowHeight / 8) << "the picture is drawn";
      }
    }
  }
}

TEST_F(SaverWindowTest, OutOfRangeViewModeMovesThePicture) {
  UsePicture(100, 70, kPixelColour);
  testing::WriteSaverSetting("ViewMode", "9");
  Open();
  Tick();
  EXPECT_EQ(DrawnMode(Capture(), 100, 70), 4);
}

// GDI without memory for bitmaps: the saver window cannot make its kept frame, and the
// tiles cannot make their memory bitmap either. The window then draws each method with
// GDI itself, each tile cell straight from the picture, and shows what it always shows.
HBITMAP WINAPI NoDibSection(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD) { return nullptr; }
HBITMAP WINAPI NoCompatibleBitmap(HDC, int, int) { return nullptr; }

TEST_F(SaverWindowTest, WithoutMemoryForBitmapsGdiDrawsEveryCell) {
  // The window's own calls fail; the test's read-back, which needs a DIB section too,
  // runs with the real functions.
  void* real_dib_section = nullptr;
  void* real_compatible = nullptr;
  auto fail_bitmaps = [&] {
    real_dib_section = testing::ReplaceImport("gdi32.dll", "CreateDIBSection", reinterpret_cast<void*>(NoDibSection));
    real_compatible =
        testing::ReplaceImport("gdi32.dll", "CreateCompatibleBitmap", reinterpret_cast<void*>(NoCompatibleBitmap));
  };
  auto restore_bitmaps = [&] {
    testing::ReplaceImport("gdi32.dll", "CreateDIBSection", real_dib_section);
    testing::ReplaceImport("gdi32.dll", "CreateCompatibleBitmap", real_compatible);
  };
  for (const int32_t mode : {2, 3, 1}) {
    SCOPED_TRACE(::testing::Message() << "ViewMode " << mode);
    UsePicture(100, 70, kPixelColour);
    testing::WriteSaverSetting("ViewMode", std::to_string(mode));
    testing::WriteSaverSetting("BltMode", "1");
    fail_bitmaps();
    ASSERT_NE(real_dib_section, nullptr) << "CreateDIBSection is imported from gdi32.dll";
    ASSERT_NE(real_compatible, nullptr) << "CreateCompatibleBitmap is imported from gdi32.dll";
    Open();
    Tick();
    restore_bitmaps();
    const Screen screen = Capture();
    if (mode == 1) {
      const DrawRect at = CentredRectangle(100, 70, kWindowWidth, kWindowHeight);
      EXPECT_EQ(Mismatches(screen, picture_, at.x, at.y, true), 0);
    } else {
      ForEachTileCell(100, 70, kWindowWidth, kWindowHeight, mode == 3, [&](int32_t x, int32_t y) {
        EXPECT_EQ(Mismatches(screen, picture_, x, y, true), 0) << x << "," << y;
      });
    }
    DestroyWindow(window_);
    window_ = nullptr;
    Pump();
  }
}

TEST_F(SaverWindowTest, TwentyThousandTicksLeakNoHandleAndNoMemory) {
  UsePicture(40, 30, kPixelColour);
  testing::WriteSaverSetting("TimeOut", "1000");
  uint32_t slot_after_warm_up = 0;
  size_t memory_after_warm_up = 0;
  int ticks = 0;
  for (int mode : {0, 1, 2, 3, 4, 5}) {
    testing::WriteSaverSetting("ViewMode", std::to_string(mode));
    Open();
    for (int i = 0; i < 3400; ++i, ++ticks) {
      Tick(i % 50 == 49 ? kRestoreTimer : kDissolveTimer);
      if (ticks == 400) {
        slot_after_warm_up = testing::GdiHandleSlot();
        memory_after_warm_up = testing::WorkingSetBytes();
      }
    }
    DestroyWindow(window_);
    window_ = nullptr;
    Pump();
  }
  EXPECT_GE(ticks, 20000);
  // One leaked object or block per tick would add thousands of slots and tens of MB.
  EXPECT_LE(testing::GdiHandleSlot(), slot_after_warm_up + 16);
  EXPECT_LE(testing::WorkingSetBytes(), memory_after_warm_up + (4u << 20));
}

}  // namespace
}  // namespace mirvak
