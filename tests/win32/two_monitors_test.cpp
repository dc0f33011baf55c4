// The real MirvakScr.scr on two monitors side by side (1280 x 800, and 1024 x 768 to
// its right; two_monitors.sh makes the display): one window over both, each monitor
// with a saver of its own. Read back from the screen: each picture placed by its own
// monitor's geometry, nothing across the bezel or below the smaller monitor, and a
// folder's two pictures one on each monitor.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "saver/view_geometry.h"
#include "tests/support/scenery.h"
#include "tests/support/win32_test_support.h"

namespace mirvak {
namespace {

constexpr DrawRect kLeft{0, 0, 1280, 800};
constexpr DrawRect kRight{1280, 0, 1024, 768};
constexpr int kWidth = 2304, kHeight = 800;

// A rectangle of a monitor's own coordinates on the screen.
DrawRect OnMonitor(const DrawRect& monitor, const DrawRect& r) {
  return DrawRect{monitor.x + r.x, monitor.y + r.y, r.width, r.height};
}

struct ScreenShot {
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }
};

ScreenShot CaptureScreen() { return ScreenShot{testing::CapturePixels(nullptr, kWidth, kHeight)}; }

// Share of lit pixels in a rectangle, kept 3 pixels inside its edges.
double LitShare(const ScreenShot& shot, const DrawRect& r) {
  int lit = 0, all = 0;
  for (int y = r.y + 3; y < r.y + r.height - 3; y += 2) {
    for (int x = r.x + 3; x < r.x + r.width - 3; x += 2) {
      lit += shot.At(x, y) != 0;
      ++all;
    }
  }
  return all == 0 ? 0.0 : static_cast<double>(lit) / all;
}

// The first lit pixel of a monitor more than 2 pixels away from every one of the
// rectangles, as "x,y"; empty when there is none. Only the monitors' pixels are looked
// at: the X server gives, for the 32 rows below the smaller monitor that no monitor
// shows, the pixels of the column above them, whatever was drawn there (the composed
// frame's black there is tested natively).
std::string LitOutside(const ScreenShot& shot, const std::vector<DrawRect>& rects) {
  for (const DrawRect& monitor : {kLeft, kRight}) {
    for (int y = monitor.y; y < monitor.y + monitor.height; ++y) {
      for (int x = monitor.x; x < monitor.x + monitor.width; ++x) {
        if (shot.At(x, y) == 0) continue;
        bool close_by = false;
        for (const DrawRect& r : rects) {
          close_by = close_by || (x >= r.x - 2 && x < r.x + r.width + 2 && y >= r.y - 2 && y < r.y + r.height + 2);
        }
        if (!close_by) return std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return "";
}

class TwoMonitors : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display two_monitors.sh makes; anything else is not the case this tests.
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    ASSERT_EQ(testing::VirtualScreenPlace(), "0,0 2304x800");
    DeleteFileA(testing::SettingsIniPath().c_str());
  }
  void TearDown() override {
    EndSaver();
    DeleteFileA(testing::SettingsIniPath().c_str());
    for (const std::string& file : files_) DeleteFileA(file.c_str());
    if (!folder_.empty()) RemoveDirectoryA(folder_.c_str());
  }

  std::string Save(const DibImage& picture, const std::string& path) {
    EXPECT_EQ(SaveBmp(picture.Block(), picture.BlockSize(), path.c_str()), 1);
    files_.push_back(path);
    return path;
  }

  // Starts the saver full screen and waits for its window over both monitors.
  HWND StartSaver() {
    EXPECT_TRUE(testing::StartScr(L"/s", process_));
    HWND saver = nullptr;
    for (int i = 0; i < 300 && saver == nullptr; ++i) {
      saver = FindWindowW(L"WindowsScreenSaverClass", nullptr);
      if (saver == nullptr) testing::PumpMessages(25);
    }
    if (saver != nullptr) {
      EXPECT_EQ(testing::WindowPlace(saver), "0,0 2304x800");
    }
    EXPECT_EQ(FindWindowW(L"#32770", L"MirvakScrエラー"), nullptr);
    return saver;
  }

  // Ends the saver with a key; it must end by itself with exit code 0.
  void EndSaver() {
    if (process_.hProcess == nullptr) return;
    HWND saver = FindWindowW(L"WindowsScreenSaverClass", nullptr);
    if (saver != nullptr) PostMessageW(saver, WM_KEYDOWN, 'A', 0);
    const DWORD code = testing::WaitForExitPumping(process_.hProcess, 10000);
    EXPECT_EQ(code, 0u);
    if (code == STILL_ACTIVE) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    process_ = PROCESS_INFORMATION{};
  }

  PROCESS_INFORMATION process_{};
  std::vector<std::string> files_;
  std::string folder_;
};

// A landscape and a portrait picture fitted, and the portrait centred: on each monitor
// the method's rectangle for that monitor, lit by the dissolving noise, and nothing lit
// anywhere else on either monitor, nothing across the bezel. (Computed over the whole
// 2304 x 800 window, the landscape picture would cover both monitors, from row -320,
// and the portrait ones would stand across the bezel.)
TEST_F(TwoMonitors, FitAndCentredPlaceEachPictureWithinItsOwnMonitor) {
  const struct {
    int view_mode;
    int32_t width, height;
  } cases[] = {{0, 1600, 1000}, {0, 600, 1000}, {1, 300, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ViewMode " << c.view_mode << ", " << c.width << "x" << c.height);
    DibImage noise;
    ASSERT_GT(noise.Create(c.width, c.height, kPixelColour), 0);
    testing::PaintNoise(noise, 321);
    testing::WriteSaverSetting("FilePath", Save(noise, testing::TempPath("mirvak-two-monitors.bmp")));
    testing::WriteSaverSetting("ViewMode", std::to_string(c.view_mode));
    testing::WriteSaverSetting("TimeOut", "0");
    ASSERT_NE(StartSaver(), nullptr);
    const auto place = [&](const DrawRect& monitor) {
      return OnMonitor(monitor, c.view_mode == 0 ? FitRectangle(c.width, c.height, monitor.width, monitor.height)
                                                 : CentredRectangle(c.width, c.height, monitor.width, monitor.height));
    };
    const std::vector<DrawRect> expected{place(kLeft), place(kRight)};
    testing::PumpMessages(700);
    const ScreenShot shot = CaptureScreen();
    EXPECT_GT(LitShare(shot, expected[0]), 0.5) << "the left monitor's picture";
    EXPECT_GT(LitShare(shot, expected[1]), 0.5) << "the right monitor's picture";
    EXPECT_EQ(LitOutside(shot, expected), "") << "lit outside both pictures";
    EndSaver();
  }
}

// The grid on each monitor from that monitor's own corner: the picture's cells lit and
// the cells between them left black, on the right monitor as on the left. (Over the
// whole window, the right monitor's first column would hold the 13th cell's last 20
// pixels.)
TEST_F(TwoMonitors, TheGridStandsOnEachMonitorFromItsOwnCorner) {
  DibImage noise;
  ASSERT_GT(noise.Create(100, 80, kPixelColour), 0);
  testing::PaintNoise(noise, 654);
  testing::WriteSaverSetting("FilePath", Save(noise, testing::TempPath("mirvak-two-monitors-grid.bmp")));
  testing::WriteSaverSetting("ViewMode", "3");
  testing::WriteSaverSetting("TimeOut", "0");
  ASSERT_NE(StartSaver(), nullptr);
  testing::PumpMessages(700);
  const ScreenShot shot = CaptureScreen();
  for (const DrawRect& monitor : {kLeft, kRight}) {
    SCOPED_TRACE(::testing::Message() << "the monitor at " << monitor.x);
    // The first band starts with a cell, the second with a gap.
    EXPECT_GT(LitShare(shot, OnMonitor(monitor, {0, 0, 100, 80})), 0.5);
    EXPECT_LT(LitShare(shot, OnMonitor(monitor, {100, 0, 100, 80})), 0.01);
    EXPECT_LT(LitShare(shot, OnMonitor(monitor, {0, 80, 100, 80})), 0.01);
    EXPECT_GT(LitShare(shot, OnMonitor(monitor, {100, 80, 100, 80})), 0.5);
    EXPECT_GT(LitShare(shot, OnMonitor(monitor, {800, 320, 100, 80})), 0.5);
  }
}

// A folder of a blue and a red picture, restored every 700 ms: in every shot each monitor
// shows one picture alone and the other monitor the other one, and both change over.
TEST_F(TwoMonitors, AFolderShowsADifferentPictureOnEachMonitor) {
  folder_ = testing::TempPath("mirvak-two-monitors-folder");
  CreateDirectoryA(folder_.c_str(), nullptr);
  const struct {
    const char* name;
    int32_t width, height;
    int channel;
  } pictures[] = {{"blue.bmp", 200, 200, 0}, {"red.bmp", 400, 100, 2}};
  for (const auto& p : pictures) {
    DibImage picture;
    ASSERT_GT(picture.Create(p.width, p.height, kPixelColour), 0);
    for (int32_t y = 0; y < p.height; ++y) {
      uint8_t* row = picture.Bits() + static_cast<ptrdiff_t>(y) * picture.Stride();
      for (int32_t x = 0; x < p.width; ++x) row[3 * x + p.channel] = static_cast<uint8_t>(60 + (x * 5 + y * 11) % 190);
    }
    Save(picture, folder_ + "\\" + p.name);
  }
  testing::WriteSaverSetting("FilePath", folder_);
  testing::WriteSaverSetting("ViewMode", "1");
  testing::WriteSaverSetting("TimeOut", "700");
  ASSERT_NE(StartSaver(), nullptr);
  testing::PumpMessages(200);
  // Which picture a monitor shows: 'b' blue, 'r' red, '-' none, '+' both.
  const auto shown = [](const ScreenShot& shot, const DrawRect& monitor) {
    bool blue = false, red = false;
    for (int y = monitor.y; y < monitor.y + monitor.height; y += 2) {
      for (int x = monitor.x; x < monitor.x + monitor.width; x += 2) {
        blue = blue || (shot.At(x, y) & 0x0000FFu) != 0;
        red = red || (shot.At(x, y) & 0xFF0000u) != 0;
      }
    }
    return blue && red ? '+' : blue ? 'b' : red ? 'r' : '-';
  };
  std::string seen;  // per shot, what the two monitors show, e.g. "br"
  for (int shot = 0; shot < 30; ++shot) {
    const ScreenShot screen = CaptureScreen();
    seen += std::string{shown(screen, kLeft), shown(screen, kRight), ' '};
    testing::PumpMessages(100);
  }
  SCOPED_TRACE(seen);
  EXPECT_EQ(seen.find('+'), std::string::npos) << "a monitor showed both pictures at once";
  // A restore to another picture leaves a monitor black until the next tick ('-'); and
  // between the two savers' restores a shot may catch both monitors on one picture.
  int same = 0;
  for (size_t i = 0; i + 1 < seen.size(); i += 3) same += seen[i] == seen[i + 1] && seen[i] != '-';
  EXPECT_LE(same, 2) << "both monitors on the same picture";
  EXPECT_NE(seen.find("br"), std::string::npos);
  EXPECT_NE(seen.find("rb"), std::string::npos) << "the pictures change over at the restores";
}

}  // namespace
}  // namespace mirvak
