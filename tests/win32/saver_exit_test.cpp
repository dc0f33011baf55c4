// The real MirvakScr.scr at real sizes, in every display method: the default sample
// picture and a 3840 x 2160 one, full screen closed by a key and in a preview closed by
// destroying its parent. The process must end with exit code 0; CTest also fails the
// case when Wine logs a fault or a heap warning (the program runs with heap warnings on).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "tests/support/win32_test_support.h"

namespace mirvak {
namespace {

constexpr DWORD kPatienceMs = 20000;  // only ends a case that would otherwise hang

std::string TempFolder() {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return folder;
}

// Runs a program to its end; its exit code, or STILL_ACTIVE when it hangs.
DWORD RunToEnd(const std::wstring& command_line) {
  std::wstring line = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return STILL_ACTIVE;
  }
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(info.hProcess, kPatienceMs) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

struct Picture {
  const char* name;
  const char* size_arguments;  // for make_sample; empty: its default size, as shipped
};

void PrintTo(const Picture& picture, std::ostream* os) { *os << picture.name; }

constexpr Picture kSample{"Sample", ""};
constexpr Picture kUltraHd{"UltraHd", " 3840 2160"};

// Draws the pictures with the project's own sample generator, once per program.
std::string PicturePath(const Picture& picture) {
  const std::string path = TempFolder() + "mirvak-exit-" + picture.name + ".bmp";
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::wstring tool = testing::ScrPath();
    tool = tool.substr(0, tool.find_last_of(L'\\')) + L"\\tools\\make_sample.exe";
    EXPECT_EQ(RunToEnd(L"\"" + tool + L"\" \"" + Wide(path) + L"\"" + Wide(picture.size_arguments)), 0u);
  }
  return path;
}

class SaverExit : public ::testing::TestWithParam<std::tuple<Picture, int, bool>> {
 protected:
  void SetUp() override {
    const auto& [picture, view_mode, preview] = GetParam();
    (void)preview;
    path_ = PicturePath(picture);
    ini_ = testing::SettingsIniPath();
    kept_ = testing::ReadWholeFile(ini_);
    DeleteFileA(ini_.c_str());
    testing::WriteSaverSetting("FilePath", path_);
    testing::WriteSaverSetting("ViewMode", std::to_string(view_mode));
    // Restores every 400 ms, so the restore (and in random mode the black fill) runs too.
    testing::WriteSaverSetting("TimeOut", "400");
  }
  void TearDown() override {
    if (process_.hProcess != nullptr) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    DeleteFileA(ini_.c_str());
    if (!kept_.empty()) testing::WriteWholeFile(ini_, kept_);
  }

  void Start(const std::wstring& arguments) { ASSERT_TRUE(testing::StartScr(arguments, process_)); }
  DWORD WaitForExit() { return testing::WaitForExitPumping(process_.hProcess, kPatienceMs); }

  std::string path_;
  std::string ini_;
  std::string kept_;
  PROCESS_INFORMATION process_{};
};

TEST_P(SaverExit, EndsWithExitCodeZero) {
  const bool preview = std::get<2>(GetParam());
  if (!preview) {
    Start(L"/s");
    HWND saver = nullptr;
    for (int i = 0; i < 400 && saver == nullptr; ++i) {
      saver = FindWindowW(L"WindowsScreenSaverClass", nullptr);
      if (saver == nullptr) testing::PumpMessages(25);
    }
    ASSERT_NE(saver, nullptr);
    for (int i = 0; i < 80 && GetForegroundWindow() != saver; ++i) testing::PumpMessages(25);
    ASSERT_EQ(GetForegroundWindow(), saver);
    testing::PumpMessages(900);  // ticks, restores and draws at full size
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
    testing::PressKey('A');
    EXPECT_EQ(WaitForExit(), 0u);
    return;
  }
  HWND parent = CreateWindowExW(0, L"STATIC", L"preview parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 320,
                                260, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(parent, nullptr);
  wchar_t arguments[32];
  wsprintfW(arguments, L"/p %u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(parent)));
  Start(arguments);
  HWND child = nullptr;
  for (int i = 0; i < 400 && child == nullptr; ++i) {
    child = FindWindowExW(parent, nullptr, L"WindowsScreenSaverClass", nullptr);
    if (child == nullptr) testing::PumpMessages(25);
  }
  EXPECT_NE(child, nullptr);
  testing::PumpMessages(900);
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
  DestroyWindow(parent);
  EXPECT_EQ(WaitForExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    RealSizes, SaverExit,
    ::testing::Combine(::testing::Values(kSample, kUltraHd), ::testing::Range(0, 6), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Picture, int, bool>>& param_info) {
      return std::string(std::get<0>(param_info.param).name) + "_ViewMode" + std::to_string(std::get<1>(param_info.param)) +
             (std::get<2>(param_info.param) ? "_Preview" : "_FullScreen");
    });

// Camera-sized pictures, larger than the screen on both axes, in every display method:
// one .scr after the other, each full screen, its screen lit within 2 s of its window
// appearing, then ended by a key with exit code 0. The 9500 x 9500 picture is 270 MB of
// pixels: it fits no whole-picture memory bitmap in a 32-bit process.
class CameraSizes : public ::testing::TestWithParam<Picture> {};

constexpr Picture kCamera12Mp{"Camera12Mp", " 4000 3000"};
constexpr Picture kSquare90Mp{"Square90Mp", " 9500 9500"};

// Pixels of the whole screen that are not black.
int LitPixels() {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  int lit = 0;
  for (uint32_t pixel : testing::CapturePixels(nullptr, width, height)) lit += (pixel & 0xFFFFFF) != 0;
  return lit;
}

TEST_P(CameraSizes, EveryMethodLightsTheScreenAndEndsWithExitCodeZero) {
  const std::string path = PicturePath(GetParam());
  const std::string ini = testing::SettingsIniPath();
  const std::string kept = testing::ReadWholeFile(ini);
  const int screen_pixels = GetSystemMetrics(SM_CXSCREEN) * GetSystemMetrics(SM_CYSCREEN);
  for (int view_mode = 0; view_mode <= 5; ++view_mode) {
    SCOPED_TRACE(::testing::Message() << "ViewMode " << view_mode);
    DeleteFileA(ini.c_str());
    testing::WriteSaverSetting("FilePath", path);
    testing::WriteSaverSetting("ViewMode", std::to_string(view_mode));
    testing::WriteSaverSetting("TimeOut", "1500");
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(testing::StartScr(L"/s", process));
    HWND saver = nullptr;
    for (int i = 0; i < 800 && saver == nullptr; ++i) {
      saver = FindWindowW(L"WindowsScreenSaverClass", nullptr);
      if (saver == nullptr) testing::PumpMessages(25);
    }
    EXPECT_NE(saver, nullptr);
    // Lit: 1 % of the screen or more shows picture at some moment within 2 s of the
    // window. One step turns the smooth fields of so large a picture black, and under
    // load the screen may be updated only after it, so a lit screen may hold only the
    // edges (a tenth of the screen or less); a blank one holds nothing.
    const DWORD shown = GetTickCount();
    int lit = 0;
    while (saver != nullptr && GetTickCount() - shown < 2000) {
      testing::PumpMessages(20);
      lit = std::max(lit, LitPixels());
      if (lit > screen_pixels / 100) break;
    }
    EXPECT_GT(lit, screen_pixels / 100) << "lit within 2 s";
    testing::PumpMessages(600);  // more ticks, at full size
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
    for (int i = 0; i < 80 && GetForegroundWindow() != saver; ++i) testing::PumpMessages(25);
    testing::PressKey('A');
    const DWORD code = testing::WaitForExitPumping(process.hProcess, kPatienceMs);
    EXPECT_EQ(code, 0u);
    if (code == STILL_ACTIVE) TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  DeleteFileA(ini.c_str());
  if (!kept.empty()) testing::WriteWholeFile(ini, kept);
  DeleteFileA(path.c_str());  // hundreds of megabytes, drawn again by the next run
}

INSTANTIATE_TEST_SUITE_P(LargerThanTheScreen, CameraSizes, ::testing::Values(kCamera12Mp, kSquare90Mp),
                         [](const ::testing::TestParamInfo<Picture>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace mirvak
