// The real MirvakScr.scr started full-screen under Wine: a picture it cannot use is
// reported in a box with the saver's texts, and the saver ends after it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "tests/support/saver_test_files.h"

namespace mirvak {
namespace {

// Drives the saver as a separate process and judges it from outside, by its windows, its screen
// pixels and its exit code. A test writes the settings before Start, because the saver gets
// nothing else but its arguments, then polls for a window, posts it a message that should end the
// saver, and expects exit code 0. process_ carries the handles from Start to WaitForExit and
// TearDown; TearDown ends a saver that a failed test left running, and its TerminateProcess merely
// fails when the process has already exited.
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
  }

  void Start(const wchar_t* arguments) {
    // The path is quoted because it may hold spaces, and the string is not const because
    // CreateProcessW may write into the command line it is given.
    std::wstring command = L"\"" + testing::ScrPath() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process_))
        << "cannot start the saver";
  }

  // Waits for the saver's error box and returns its text (empty when none came).
  std::wstring ErrorBoxText(HWND& box) {
    // Up to 200 looks 50 ms apart, so about 10 seconds. box must come in null, or the search is
    // skipped; it stays null when no box came, which tells that case from a box with an empty
    // text.
    for (int i = 0; i < 200 && box == nullptr; ++i) {
      box = FindWindowW(L"#32770", L"MirvakScrエラー");
      if (box == nullptr) Sleep(50);
    }
    if (box == nullptr) return L"";
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    return text;
  }

  DWORD WaitForExit() {
    // A saver still running after 10 seconds gives STILL_ACTIVE (259), so a caller's comparison
    // with 0 fails instead of hanging.
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  PROCESS_INFORMATION process_{};
};

TEST_F(SaverProcessTest, UnreadableFileIsReportedAndEndsTheSaver) {
  testing::WriteSaverSetting("FilePath", "C:\\no\\such\\picture.bmp");
  Start(L"/s");
  HWND box = nullptr;
  EXPECT_EQ(ErrorBoxText(box), L"イメージファイルを開けません");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << "the box has no owner while the window is made";
  // Acts as a press of OK; posted rather than sent, so the test does not wait inside the saver's
  // handling of it.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(WaitForExit(), 0u);
}

TEST_F(SaverProcessTest, TwoLevelPictureIsRefusedAndEndsTheSaver) {
  DibImage bilevel;
  ASSERT_GT(bilevel.Create(17, 9, kPixelBilevel), 0);
  const std::string path = "saver_process_bilevel.bmp";
  ASSERT_EQ(SaveBmp(bilevel.Block(), bilevel.BlockSize(), path.c_str()), 1);
  char full[MAX_PATH];
  // The full name holds whatever folder the saver resolves names from.
  GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  testing::WriteSaverSetting("FilePath", full);
  Start(L"/s");
  HWND box = nullptr;
  EXPECT_EQ(ErrorBoxText(box), L"2値画像には対応していません。");
  ASSERT_NE(box, nullptr);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(WaitForExit(), 0u);
  DeleteFileA(full);
}

TEST_F(SaverProcessTest, ReadablePictureRunsFullScreenUntilAKey) {
  DibImage picture;
  ASSERT_GT(picture.Create(64, 48, kPixelColour), 0);
  // Bytes run 1, 8, 15 and so on, modulo 256, so neighbouring pixels differ by 21 in each channel.
  // The 40 left out are the header.
  for (int32_t i = 0; i < picture.BlockSize() - 40; ++i) picture.Bits()[i] = static_cast<uint8_t>(i * 7 + 1);
  const std::string path = "saver_process_colour.bmp";
  ASSERT_EQ(SaveBmp(picture.Block(), picture.BlockSize(), path.c_str()), 1);
  char full[MAX_PATH];
  GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  testing::WriteSaverSetting("FilePath", full);
  testing::WriteSaverSetting("ViewMode", "1");
  Start(L"/s");
  HWND saver = nullptr;
  for (int i = 0; i < 200 && saver == nullptr; ++i) {
    saver = FindWindowW(L"WindowsScreenSaverClass", nullptr);
    if (saver == nullptr) Sleep(50);
  }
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
  // Every third pixel of the centred 64 x 48 area, 22 x 16 = 352 points; on a 1024 x 768 screen x
  // starts at 480 and y at 360. One lit point is enough.
  for (int y = (height - 48) / 2; y < (height + 48) / 2; y += 3) {
    for (int x = (width - 64) / 2; x < (width + 64) / 2; x += 3) lit += (GetPixel(screen, x, y) & 0xFFFFFF) != 0;
  }
  EXPECT_GT(lit, 0) << "the picture's edges show in the centre";
  ReleaseDC(nullptr, screen);
  // A timeout of 0 only asks for the state, so the exit below can be put down to the key.
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
  PostMessageW(saver, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(WaitForExit(), 0u);
  DeleteFileA(full);
}

}  // namespace
}  // namespace mirvak
