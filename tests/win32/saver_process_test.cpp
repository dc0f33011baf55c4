// The real MirvakScr.scr started full-screen under Wine: a picture it cannot use is
// reported in a box with the saver's texts, and the saver ends after it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "saver/view_geometry.h"
#include "tests/image/picture_fixtures.h"
#include "tests/support/scenery.h"
#include "tests/support/win32_test_support.h"
#include "tests/support/settings_section.h"

namespace mirvak {
namespace {

using testing::kSettingsSectionLine;

using testing::FixtureFullPath;

class SaverProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { DeleteFileA(testing::SettingsIniPath().c_str()); }
  void TearDown() override {
    if (process_.hProcess != nullptr) {
      TerminateProcess(process_.hProcess, 1);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    DeleteFileA(testing::SettingsIniPath().c_str());
    if (!picture_path_.empty()) DeleteFileA(picture_path_.c_str());
  }

  // Saves the picture as the file FilePath names, by its full path.
  void UsePicture(const DibImage& picture, const char* name) {
    ASSERT_EQ(SaveBmp(picture.Block(), picture.BlockSize(), name), 1);
    char full[MAX_PATH];
    GetFullPathNameA(name, MAX_PATH, full, nullptr);
    picture_path_ = full;
    testing::WriteSaverSetting("FilePath", picture_path_);
  }

  // Waits for the full-screen saver window; null when none came.
  static HWND WaitForSaverWindow() {
    HWND saver = nullptr;
    for (int i = 0; i < 200 && saver == nullptr; ++i) {
      saver = FindWindowW(L"WindowsScreenSaverClass", nullptr);
      if (saver == nullptr) Sleep(50);
    }
    return saver;
  }

  // Starts the .scr with the arguments, in the folder when one is given.
  void Start(const wchar_t* arguments, const wchar_t* folder = nullptr) {
    std::wstring command = L"\"" + testing::ScrPath() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder,
                               &startup, &process_))
        << "cannot start the saver";
  }

  // Waits for the saver's error box and returns its text (empty when none came).
  std::wstring ErrorBoxText(HWND& box) {
    for (int i = 0; i < 200 && box == nullptr; ++i) {
      box = FindWindowW(L"#32770", L"MirvakScrエラー");
      if (box == nullptr) Sleep(50);
    }
    if (box == nullptr) return L"";
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    return text;
  }

  // The saver's error box shows text, and OK on it ends the saver with exit code 0.
  void ExpectRefusalEndingTheSaver(const wchar_t* text) {
    HWND box = nullptr;
    EXPECT_EQ(ErrorBoxText(box), text);
    ASSERT_NE(box, nullptr);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForExit(), 0u);
  }

  DWORD WaitForExit() {
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  PROCESS_INFORMATION process_{};
  std::string picture_path_;
};

TEST_F(SaverProcessTest, UnreadableFileIsReportedAndEndsTheSaver) {
  testing::WriteSaverSetting("FilePath", "C:\\no\\such\\picture.bmp");
  Start(L"/s");
  HWND box = nullptr;
  EXPECT_EQ(ErrorBoxText(box), L"イメージファイルを開けません");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << "the box has no owner while the window is made";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(WaitForExit(), 0u);
}

// 64 bytes whose header promises rows of 6442450936 bytes 2147483522 times: the product
// wraps 64 bits, and a reader that multiplied would take the file.
TEST_F(SaverProcessTest, CraftedHeaderIsReportedAndEndsTheSaver) {
  std::string bytes(64, '\0');
  const uint8_t header[] = {'B', 'M', 64, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                            40, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0x7F,              // biSize, biWidth 2147483645
                            0x82, 0xFF, 0xFF, 0x7F, 1, 0, 24, 0};             // biHeight 2147483522, 24 bits
  bytes.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
  char full[MAX_PATH];
  GetFullPathNameA("saver_process_crafted.bmp", MAX_PATH, full, nullptr);
  picture_path_ = full;
  ASSERT_TRUE(testing::WriteWholeFile(picture_path_, bytes));
  testing::WriteSaverSetting("FilePath", picture_path_);
  Start(L"/s");
  ExpectRefusalEndingTheSaver(L"イメージファイルを開けません");
}

TEST_F(SaverProcessTest, TwoLevelPictureIsRefusedAndEndsTheSaver) {
  DibImage bilevel;
  ASSERT_GT(bilevel.Create(17, 9, kPixelBilevel), 0);
  UsePicture(bilevel, "saver_process_bilevel.bmp");
  Start(L"/s");
  ExpectRefusalEndingTheSaver(L"2値画像には対応していません。");
}

TEST_F(SaverProcessTest, ReadablePictureRunsFullScreenUntilAKey) {
  DibImage picture;
  ASSERT_GT(picture.Create(64, 48, kPixelColour), 0);
  for (int32_t i = 0; i < picture.BlockSize() - 40; ++i) picture.Bits()[i] = static_cast<uint8_t>(i * 7 + 1);
  UsePicture(picture, "saver_process_colour.bmp");
  testing::WriteSaverSetting("ViewMode", "1");
  Start(L"/s");
  const HWND saver = WaitForSaverWindow();
  ASSERT_NE(saver, nullptr);
  EXPECT_EQ(FindWindowW(L"#32770", L"MirvakScrエラー"), nullptr);
  // A few ticks later the centre of the screen shows the dissolving picture, the
  // corners stay black.
  Sleep(600);
  HDC screen = GetDC(nullptr);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(GetPixel(screen, 2, 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(screen, width - 3, height - 3) & 0xFFFFFF, 0u);
  int lit = 0;
  for (int y = (height - 48) / 2; y < (height + 48) / 2; y += 3) {
    for (int x = (width - 64) / 2; x < (width + 64) / 2; x += 3) lit += (GetPixel(screen, x, y) & 0xFFFFFF) != 0;
  }
  EXPECT_GT(lit, 0) << "the picture's edges show in the centre";
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
  PostMessageW(saver, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(WaitForExit(), 0u);
}

// A picture of a few ticks ago still lights the middle of the screen (the fitted photo's
// edges), with no box.
bool ScreenCentreLit() {
  HDC screen = GetDC(nullptr);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  int lit = 0;
  for (int y = height / 4; y < 3 * height / 4; y += 3) {
    for (int x = width / 4; x < 3 * width / 4; x += 3) lit += (GetPixel(screen, x, y) & 0xFFFFFF) != 0;
  }
  ReleaseDC(nullptr, screen);
  return lit > 0;
}

class SaverPhotos : public SaverProcessTest {
 protected:
  void TearDown() override {
    for (const std::string& file : folder_files_) DeleteFileA(file.c_str());
    if (!folder_.empty()) RemoveDirectoryA(folder_.c_str());
    SaverProcessTest::TearDown();
  }
  // A folder of copies of the named fixtures, which "FilePath" then names.
  void UseFolder(std::initializer_list<const char*> names) {
    char full[MAX_PATH];
    GetFullPathNameA("saver_photo_folder", MAX_PATH, full, nullptr);
    folder_ = full;
    CreateDirectoryA(folder_.c_str(), nullptr);
    for (const char* name : names) {
      const std::string copy = folder_ + "\\" + name;
      ASSERT_TRUE(CopyFileA(FixtureFullPath(name).c_str(), copy.c_str(), FALSE)) << name;
      folder_files_.push_back(copy);
    }
    testing::WriteSaverSetting("FilePath", folder_);
  }
  void RunsUntilAKey() {
    Start(L"/s");
    const HWND saver = WaitForSaverWindow();
    ASSERT_NE(saver, nullptr);
    Sleep(1500);
    EXPECT_EQ(FindWindowW(L"#32770", L"MirvakScrエラー"), nullptr);
    EXPECT_TRUE(ScreenCentreLit()) << "the photo shows";
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
    PostMessageW(saver, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(WaitForExit(), 0u);
  }

  std::string folder_;
  std::vector<std::string> folder_files_;
};

TEST_F(SaverPhotos, AJpegAndAPngRunFitted) {
  for (const char* name : {"photo.jpg", "photo.png", "orient6.jpg"}) {
    SCOPED_TRACE(name);
    testing::WriteSaverSetting("FilePath", FixtureFullPath(name));
    testing::WriteSaverSetting("ViewMode", "0");
    RunsUntilAKey();
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_ = PROCESS_INFORMATION{};
  }
}

TEST_F(SaverPhotos, AFolderShowsItsPicturesOnePerRestore) {
  UseFolder({"photo.jpg", "photo.png", "colour.gif", "colour-cut.jpg"});
  testing::WriteSaverSetting("ViewMode", "0");
  testing::WriteSaverSetting("TimeOut", "400");
  RunsUntilAKey();
}

// A folder named in Japanese shows its photo, named by itself, by the folder above it
// (a subfolder's picture), and as a 110-character path to the file (290 bytes of UTF-8).
TEST_F(SaverPhotos, JapaneseFoldersAndLongPathsShowTheirPhoto) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring top = std::wstring(temp) + L"写真";
  const std::wstring folder = top + L"\\カメラ 2026";
  ASSERT_TRUE(CreateDirectoryW(top.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  std::wstring photo = folder + L"\\写真 01.jpg";
  std::wstring fixture(MAX_PATH, L'\0');
  const std::string fixture_utf8 = FixtureFullPath("photo.jpg");
  fixture.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, fixture_utf8.c_str(), -1, &fixture[0], MAX_PATH) - 1));
  ASSERT_TRUE(CopyFileW(fixture.c_str(), photo.c_str(), FALSE));
  std::wstring long_photo = folder + L"\\";
  while (long_photo.size() < 110 - 4) long_photo += L"長";
  long_photo += L".jpg";
  ASSERT_TRUE(CopyFileW(fixture.c_str(), long_photo.c_str(), FALSE));
  const auto utf8 = [](const std::wstring& wide) {
    std::string text(wide.size() * 3 + 1, '\0');
    text.resize(static_cast<size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], static_cast<int>(text.size()), nullptr, nullptr) -
        1));
    return text;
  };
  const std::wstring* const paths[] = {&folder, &top, &long_photo};
  for (const std::wstring* path : paths) {
    SCOPED_TRACE(utf8(*path));
    // Written as bytes: this program's own code page is not UTF-8.
    ASSERT_TRUE(testing::WriteWholeFile(testing::SettingsIniPath(), "[Screen Saver.MIRVAK Screen Saver]\r\nViewMode=0\r\n"
                                                                    "FilePath=" + utf8(*path) + "\r\n"));
    RunsUntilAKey();
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_ = PROCESS_INFORMATION{};
  }
  DeleteFileW(long_photo.c_str());
  DeleteFileW(photo.c_str());
  RemoveDirectoryW(folder.c_str());
  RemoveDirectoryW(top.c_str());
}

TEST_F(SaverPhotos, DamagedPhotosAndFoldersWithoutAShowablePictureGetTheBox) {
  testing::WriteSaverSetting("FilePath", FixtureFullPath("colour-cut.jpg"));
  Start(L"/s");
  ExpectRefusalEndingTheSaver(L"イメージファイルを開けません");
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
  process_ = PROCESS_INFORMATION{};

  UseFolder({"colour-cut.png", "not-a-picture.png"});
  Start(L"/s");
  ExpectRefusalEndingTheSaver(L"イメージファイルを開けません");
}

TEST_F(SaverPhotos, AFolderOfTwoLevelPicturesGetsTheTwoLevelBox) {
  DibImage bilevel;
  ASSERT_GT(bilevel.Create(17, 9, kPixelBilevel), 0);
  UseFolder({});
  const std::string path = folder_ + "\\two-level.bmp";
  ASSERT_EQ(SaveBmp(bilevel.Block(), bilevel.BlockSize(), path.c_str()), 1);
  folder_files_.push_back(path);
  Start(L"/s");
  ExpectRefusalEndingTheSaver(L"2値画像には対応していません。");
}

// What the whole screen shows, 0x00RRGGBB, top row first.
struct ScreenShot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool Lit(int x, int y) const { return (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != 0; }
};

ScreenShot CaptureScreen() {
  ScreenShot shot;
  shot.width = GetSystemMetrics(SM_CXSCREEN);
  shot.height = GetSystemMetrics(SM_CYSCREEN);
  shot.pixels = testing::CapturePixels(nullptr, shot.width, shot.height);
  return shot;
}

// A picture whose pixels are all in one colour channel (0 blue, 2 red): the dissolve
// keeps each channel to itself, so a lit pixel of the other channel is the other picture.
void PaintOneChannel(DibImage& image, int32_t width, int32_t height, int channel) {
  ASSERT_GT(image.Create(width, height, kPixelColour), 0);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Bits() + static_cast<ptrdiff_t>(y) * image.Stride();
    for (int32_t x = 0; x < width; ++x) row[3 * x + channel] = static_cast<uint8_t>(60 + (x * 5 + y * 11) % 190);
  }
}

// A folder of a 200 x 200 picture (blue) and a 400 x 100 one (red), restored every
// second: the screen, read back again and again, shows each of them and never both at
// once, in every display method (before, the picture before stayed beside the next).
TEST_F(SaverPhotos, AFoldersPicturesOfTwoSizesEachShowAloneInEveryMethod) {
  UseFolder({});
  const struct {
    const char* name;
    int32_t width, height;
    int channel;
  } pictures[] = {{"square.bmp", 200, 200, 0}, {"wide.bmp", 400, 100, 2}};
  for (const auto& p : pictures) {
    DibImage image;
    PaintOneChannel(image, p.width, p.height, p.channel);
    const std::string path = folder_ + "\\" + p.name;
    ASSERT_EQ(SaveBmp(image.Block(), image.BlockSize(), path.c_str()), 1);
    folder_files_.push_back(path);
  }
  testing::WriteSaverSetting("TimeOut", "1000");
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(::testing::Message() << "ViewMode " << mode);
    testing::WriteSaverSetting("ViewMode", std::to_string(mode));
    Start(L"/s");
    const HWND saver = WaitForSaverWindow();
    ASSERT_NE(saver, nullptr);
    int blue_shots = 0, red_shots = 0, mixed_shots = 0;
    for (int shot = 0; shot < 40; ++shot) {
      Sleep(100);
      const ScreenShot screen = CaptureScreen();
      bool blue = false, red = false;
      for (uint32_t pixel : screen.pixels) {
        blue = blue || (pixel & 0x0000FFu) != 0;
        red = red || (pixel & 0xFF0000u) != 0;
      }
      blue_shots += blue && !red;
      red_shots += red && !blue;
      mixed_shots += blue && red;
    }
    EXPECT_EQ(mixed_shots, 0) << "both pictures on the screen at once";
    EXPECT_GT(blue_shots, 0) << "the square picture shows";
    EXPECT_GT(red_shots, 0) << "the wide picture shows";
    PostMessageW(saver, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(WaitForExit(), 0u);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_ = PROCESS_INFORMATION{};
  }
}

// Share of lit pixels in a rectangle, kept 3 pixels inside its edges and the screen's.
double LitShare(const ScreenShot& shot, const DrawRect& r) {
  int lit = 0, all = 0;
  for (int y = std::max(r.y + 3, 0); y < std::min(r.y + r.height - 3, shot.height); y += 2) {
    for (int x = std::max(r.x + 3, 0); x < std::min(r.x + r.width - 3, shot.width); x += 2) {
      lit += shot.Lit(x, y);
      ++all;
    }
  }
  return all == 0 ? 0.0 : static_cast<double>(lit) / all;
}

// True when the pixels lit on the screen are the cells of the layout: each cell mostly
// lit (a dissolving noise picture keeps nearly every pixel lit for seconds), nothing
// lit away from them.
bool ShowsLayout(const ScreenShot& shot, const std::vector<DrawRect>& cells) {
  for (const DrawRect& cell : cells) {
    if (LitShare(shot, cell) < 0.5) return false;
  }
  for (int y = 0; y < shot.height; y += 2) {
    for (int x = 0; x < shot.width; x += 2) {
      if (!shot.Lit(x, y)) continue;
      bool near_a_cell = false;
      for (const DrawRect& c : cells) {
        near_a_cell = near_a_cell || (x >= c.x - 2 && x < c.x + c.width + 2 && y >= c.y - 2 && y < c.y + c.height + 2);
      }
      if (!near_a_cell) return false;
    }
  }
  return true;
}

std::vector<DrawRect> LayoutOf(int mode, int32_t w, int32_t h, int32_t W, int32_t H) {
  std::vector<DrawRect> cells;
  if (mode == 0) cells.push_back(FitRectangle(w, h, W, H));
  if (mode == 1) cells.push_back(CentredRectangle(w, h, W, H));
  if (mode == 2 || mode == 3) {
    ForEachTileCell(w, h, W, H, mode == 3, [&](int32_t x, int32_t y) { cells.push_back({x, y, w, h}); });
  }
  return cells;
}

// The real saver on a noise picture: whatever the display method, the screen shows its
// layout while the picture dissolves.
class SaverLayout : public SaverProcessTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SaverLayout, ScreenShowsTheDisplayMethod) {
  const auto [view_mode, blt_mode] = GetParam();
  constexpr int32_t w = 200, h = 100;
  DibImage noise;
  ASSERT_GT(noise.Create(w, h, kPixelColour), 0);
  testing::PaintNoise(noise, 12345);
  UsePicture(noise, "saver_layout_noise.bmp");
  testing::WriteSaverSetting("ViewMode", std::to_string(view_mode));
  testing::WriteSaverSetting("BltMode", std::to_string(blt_mode));
  testing::WriteSaverSetting("TimeOut", "0");
  Start(L"/s");
  const HWND saver = WaitForSaverWindow();
  ASSERT_NE(saver, nullptr);
  Sleep(700);
  const ScreenShot shot = CaptureScreen();
  const int32_t W = shot.width, H = shot.height;
  if (view_mode <= 3) {
    EXPECT_TRUE(ShowsLayout(shot, LayoutOf(view_mode, w, h, W, H)));
  } else if (view_mode == 4 || view_mode > 5) {
    // Moving: the picture and the short trail it left since the start.
    int left = W, top = H, right = -1, bottom = -1;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        if (!shot.Lit(x, y)) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    EXPECT_GE(right - left + 1, w);
    EXPECT_LE(right - left + 1, w + 60);
    EXPECT_GE(bottom - top + 1, h);
    EXPECT_LE(bottom - top + 1, h + 60);
  } else {
    bool one_of_them = false;
    for (int mode = 0; mode <= 3; ++mode) one_of_them = one_of_them || ShowsLayout(shot, LayoutOf(mode, w, h, W, H));
    // Or moving: a single picture-sized patch with its trail.
    int lit_rows = 0;
    for (int y = 0; y < H; y += 2) {
      bool any = false;
      for (int x = 0; x < W && !any; x += 2) any = shot.Lit(x, y);
      lit_rows += any;
    }
    EXPECT_TRUE(one_of_them || lit_rows * 2 <= h + 60);
  }
  PostMessageW(saver, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(WaitForExit(), 0u);
}

// A large picture fitted to a smaller screen is shrunk: drawn with whole pixels, its edges
// stay visible while it dissolves instead of being ANDed away to black after one tick.
TEST_F(SaverProcessTest, LargePictureFittedToTheScreenStaysLitWhileDissolving) {
  constexpr int32_t w = 4000, h = 3000;
  DibImage noise;
  ASSERT_GT(noise.Create(w, h, kPixelColour), 0);
  testing::PaintNoise(noise, 777);
  UsePicture(noise, "saver_fit_large.bmp");
  testing::WriteSaverSetting("ViewMode", "0");
  testing::WriteSaverSetting("TimeOut", "0");
  Start(L"/s");
  const HWND saver = WaitForSaverWindow();
  ASSERT_NE(saver, nullptr);
  Sleep(3000);
  const ScreenShot shot = CaptureScreen();
  ASSERT_EQ(shot.width, 1024);
  ASSERT_EQ(shot.height, 768);
  EXPECT_GT(LitShare(shot, FitRectangle(w, h, shot.width, shot.height)), 0.5);
  PostMessageW(saver, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(WaitForExit(), 0u);
}

// The real .scr's settings dialog in its own process: what OK stores is what the saver
// then shows.
TEST_F(SaverProcessTest, SettingsChosenInTheDialogAreWhatTheSaverShows) {
  constexpr int32_t w = 200, h = 100;
  DibImage noise;
  ASSERT_GT(noise.Create(w, h, kPixelColour), 0);
  testing::PaintNoise(noise, 4242);
  ASSERT_EQ(SaveBmp(noise.Block(), noise.BlockSize(), "saver_configured.bmp"), 1);
  char full[MAX_PATH];
  GetFullPathNameA("saver_configured.bmp", MAX_PATH, full, nullptr);
  picture_path_ = full;
  Start(L"/c");
  HWND dialog = nullptr;
  for (int i = 0; i < 200 && dialog == nullptr; ++i) {
    dialog = FindWindowW(L"#32770", L"MIRVAK Screen Saver 設定");
    if (dialog == nullptr) Sleep(50);
  }
  ASSERT_NE(dialog, nullptr);
  // The dialog is shown before its fields are filled; the preview box is checked last.
  for (int i = 0; i < 200 && IsDlgButtonChecked(dialog, 1200) != BST_CHECKED; ++i) Sleep(20);
  std::wstring wide(full, full + std::strlen(full));
  SetDlgItemTextW(dialog, 1001, wide.c_str());
  SetDlgItemTextW(dialog, 1000, L"60");
  SendDlgItemMessageW(dialog, 1103, BM_CLICK, 0, 0);  // grid
  SendDlgItemMessageW(dialog, 1111, BM_CLICK, 0, 0);  // inverted
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  const DWORD configured = WaitForExit();
  HWND box = FindWindowW(L"#32770", L"MirvakScrエラー");
  ASSERT_EQ(configured, 0u) << "box: " << (box != nullptr ? ::testing::PrintToString(ErrorBoxText(box)) : "none");
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
  process_ = PROCESS_INFORMATION{};
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, "MirvakSr.ini");
  EXPECT_EQ(testing::ReadWholeFile(testing::SettingsIniPath()),
            kSettingsSectionLine + "TimeOut=60000\r\nViewMode=3\r\nBltMode=1\r\nFilePath=" +
                picture_path_ + "\r\n");

  Start(L"/s");
  const HWND saver = WaitForSaverWindow();
  ASSERT_NE(saver, nullptr);
  Sleep(700);
  const ScreenShot shot = CaptureScreen();
  EXPECT_TRUE(ShowsLayout(shot, LayoutOf(3, w, h, shot.width, shot.height)));
  PostMessageW(saver, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(WaitForExit(), 0u);
}

// A fresh install: no settings file, and no Sample.bmp in the folder the saver runs in.
// The defaults name Sample.bmp, so the saver shows its built-in 640 x 480 sample, tiled,
// without a box; the dialog previews it, names its size and stores the default on OK.
class FreshInstall : public SaverProcessTest {
 protected:
  void SetUp() override {
    SaverProcessTest::SetUp();
    GetFullPathNameW(L"saver_fresh_install", MAX_PATH, folder_, nullptr);
    CreateDirectoryW(folder_, nullptr);
    DeleteFileW((std::wstring(folder_) + L"\\Sample.bmp").c_str());
  }
  void TearDown() override {
    SaverProcessTest::TearDown();
    RemoveDirectoryW(folder_);
  }
  wchar_t folder_[MAX_PATH] = {};
};

TEST_F(FreshInstall, TheSaverShowsTheBuiltInSampleTiled) {
  Start(L"/s", folder_);
  const HWND saver = WaitForSaverWindow();
  ASSERT_NE(saver, nullptr);
  Sleep(700);
  EXPECT_EQ(FindWindowW(L"#32770", L"MirvakScrエラー"), nullptr);
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
  // Every tile cell holds the same 640 x 480 picture: the screen repeats itself 640
  // pixels to the right and 480 pixels down. A shot taken while a tick copies its cells
  // may mix two frames, so a few are taken.
  bool repeats = false;
  double stripes_lit = 0;
  for (int attempt = 0; attempt < 5 && !repeats; ++attempt) {
    const ScreenShot shot = CaptureScreen();
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 768);
    repeats = true;
    for (int y = 0; y < 288 && repeats; ++y) {
      for (int x = 0; x < 384 && repeats; ++x) {
        const uint32_t at = shot.pixels[static_cast<size_t>(y) * 1024 + x];
        repeats = at == shot.pixels[static_cast<size_t>(y) * 1024 + x + 640] &&
                  at == shot.pixels[static_cast<size_t>(y + 480) * 1024 + x];
      }
    }
    // The fine stripes along the sample's top keep their edges while it dissolves.
    stripes_lit = LitShare(shot, DrawRect{0, 0, 640, 36});
  }
  EXPECT_TRUE(repeats);
  EXPECT_GT(stripes_lit, 0.2);
  PostMessageW(saver, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(WaitForExit(), 0u);
}

TEST_F(FreshInstall, TheDialogPreviewsTheBuiltInSampleAndOkStoresTheDefault) {
  Start(L"/c", folder_);
  HWND dialog = nullptr;
  for (int i = 0; i < 200 && dialog == nullptr; ++i) {
    dialog = FindWindowW(L"#32770", L"MIRVAK Screen Saver 設定");
    if (dialog == nullptr) Sleep(50);
  }
  ASSERT_NE(dialog, nullptr);
  for (int i = 0; i < 200 && IsDlgButtonChecked(dialog, 1200) != BST_CHECKED; ++i) Sleep(20);
  Sleep(300);
  wchar_t size[64] = {};
  GetDlgItemTextW(dialog, 1300, size, 64);
  EXPECT_STREQ(size, L"640 x 480");
  wchar_t path[MAX_PATH] = {};
  GetDlgItemTextW(dialog, 1001, path, MAX_PATH);
  EXPECT_STREQ(path, L"Sample.bmp");
  EXPECT_EQ(FindWindowW(L"#32770", L"MirvakScrエラー"), nullptr);
  // The frame shows the picture.
  RECT frame{};
  GetWindowRect(GetDlgItem(dialog, 1201), &frame);
  ASSERT_GT(frame.right - frame.left, 20);
  const ScreenShot shot = CaptureScreen();
  std::vector<uint32_t> pixels;
  for (int y = frame.top + 3; y < frame.bottom - 3; ++y) {
    for (int x = frame.left + 3; x < frame.right - 3; ++x) pixels.push_back(shot.pixels[static_cast<size_t>(y) * shot.width + x]);
  }
  // An empty frame shows a colour or two; the dissolving sample shows many.
  std::vector<uint32_t> colours = pixels;
  std::sort(colours.begin(), colours.end());
  EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 50);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  const DWORD configured = WaitForExit();
  HWND box = FindWindowW(L"#32770", L"MirvakScrエラー");
  EXPECT_EQ(configured, 0u) << "box: " << (box != nullptr ? ::testing::PrintToString(ErrorBoxText(box)) : "none");
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, "MirvakSr.ini");
  const std::string stored = testing::ReadWholeFile(testing::SettingsIniPath());
  EXPECT_NE(stored.find("FilePath=Sample.bmp\r\n"), std::string::npos) << stored;
}

INSTANTIATE_TEST_SUITE_P(ViewModes, SaverLayout,
                         ::testing::Values(std::pair{0, 0}, std::pair{1, 0}, std::pair{2, 0}, std::pair{3, 0},
                                           std::pair{4, 0}, std::pair{5, 0}, std::pair{1, 1}, std::pair{3, 7},
                                           std::pair{9, 0}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& param_info) {
                           return "ViewMode" + std::to_string(param_info.param.first) + "_BltMode" +
                                  std::to_string(param_info.param.second);
                         });

}  // namespace
}  // namespace mirvak
