// The real MirvakScr.scr started as Windows starts it, under Wine on the virtual
// display: full screen, a second full screen, the preview in a window of ours, the
// password switch and the configuration dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/win32_test_support.h"
#include "tests/support/settings_section.h"

namespace mirvak {
namespace {

using testing::kSettingsSectionLine;

using mirvak::testing::ReadWholeFile;
using mirvak::testing::PressKey;
using mirvak::testing::ScrPath;
using mirvak::testing::SettingsIniPath;
using mirvak::testing::WriteWholeFile;

constexpr wchar_t kSaverClass[] = L"WindowsScreenSaverClass";
constexpr DWORD kPatienceMs = 15000;  // only ends a test that would otherwise hang

// Puts the window handle into the command line as a decimal number, in place of the format's %u.
// Window handles carry only 32 significant bits even in 64-bit processes, so the cast to unsigned
// loses nothing. A format without %u, such as L"/q", ignores the extra argument and comes back
// unchanged.
std::wstring WithWindow(const wchar_t* format, HWND hwnd) {
  wchar_t text[64];
  std::swprintf(text, 64, format, static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)));
  return text;
}

// Owns one run of the saver, from process creation to closing its handles. A test that stops early
// on a failed ASSERT still ends the process through the destructor, so no full-screen window is
// left over for the next case.
class Scr {
 public:
  explicit Scr(const std::wstring& arguments) {
    // With a null application name, CreateProcessW takes the program from the first token of the
    // command line, so the quotes keep a path with spaces in one piece.
    std::wstring command = L"\"" + ScrPath() + L"\" " + arguments;
    // CreateProcessW may write into its command line buffer, hence a writable, null-terminated
    // copy instead of the string itself.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &info_) != 0;
  }
  ~Scr() {
    if (started_) {
      // A wait of 0 ms only polls: WAIT_TIMEOUT means the process is still running. Exit code 99
      // then sets a forced end apart from the 0 the tests expect.
      if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 99);
      }
      CloseHandle(info_.hThread);
      CloseHandle(info_.hProcess);
    }
  }
  bool started() const { return started_; }
  DWORD id() const { return info_.dwProcessId; }
  // Waits (handling our messages) for the process to end; its exit code, or -1 when it still runs.
  long WaitForExit(DWORD ms = kPatienceMs) {
    const DWORD until = GetTickCount() + ms;
    while (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      // The signed difference survives the wrap of the 32-bit tick count. Starting at 4294967280
      // with 15000 ms, until wraps to 14984; the difference is still -15000 and climbs to 0 as
      // time passes.
      if (static_cast<int32_t>(GetTickCount() - until) >= 0) {
        return -1;
      }
      // The saver may hang its preview or dialog on a window of this process, so messages are
      // handled here while waiting; a plain blocking wait could stall both sides.
      testing::PumpMessages(20);
    }
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
  }
  bool Running() { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// Carries the search into the EnumWindows callback through its LPARAM and brings the matches back
// out.
struct WindowQuery {
  DWORD process;
  const wchar_t* class_name;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
  WindowQuery* q = reinterpret_cast<WindowQuery*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  wchar_t name[64];
  GetClassNameW(hwnd, name, 64);
  if ((q->process == 0 || process == q->process) && lstrcmpW(name, q->class_name) == 0 && IsWindowVisible(hwnd)) {
    q->found.push_back(hwnd);
  }
  // TRUE keeps the enumeration going, so every match is collected and callers can count them.
  return TRUE;
}

// Visible top-level windows of the class, of one process (or of any when process is 0).
std::vector<HWND> TopLevelWindows(DWORD process, const wchar_t* class_name) {
  WindowQuery q{process, class_name, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&q));
  return q.found;
}

// Polls because the window appears some time after the process starts. Gives the first match, or
// null once kPatienceMs has run out.
HWND WaitForTopLevel(DWORD process, const wchar_t* class_name) {
  const DWORD until = GetTickCount() + kPatienceMs;
  while (static_cast<int32_t>(GetTickCount() - until) < 0) {
    std::vector<HWND> found = TopLevelWindows(process, class_name);
    if (!found.empty()) {
      return found[0];
    }
    testing::PumpMessages(20);
  }
  return nullptr;
}

HWND CreateOurWindow(const wchar_t* title, int width, int height) {
  static ATOM atom = 0;
  // The class stays registered for the life of the test process, and registering the same name
  // again would fail, so the atom is kept between calls.
  if (atom == 0) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    window_class.lpszClassName = L"MirvakScrTestWindow";
    atom = RegisterClassW(&window_class);
  }
  HWND hwnd = CreateWindowExW(0, L"MirvakScrTestWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, width,
                              height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  testing::PumpMessages(50);
  return hwnd;
}

// A 4 x 4 white 24-bit BMP file.
std::string SmallWhiteBmp() {
  // A row is 4 pixels of 3 bytes, 12 in all and already a multiple of four, so it needs no
  // padding. With the 54 header bytes the file has 102, and the 0xFF fill left after the header
  // makes the pixels white.
  std::string b(54 + 4 * 12, '\xFF');
  const uint8_t header[54] = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 4, 0,
                              0,   0,   1,   0, 24, 0, 0, 0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,   0,   0,   0, 0, 0};
  b.replace(0, 54, reinterpret_cast<const char*>(header), 54);
  return b;
}

// Every case runs the saver with settings of its own: a small picture, centred, so the
// host's black background shows around it. The prefix's own settings come back after.
class ScrProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_ = SettingsIniPath();
    // Must come before the settings are overwritten below, as TearDown restores from this copy.
    kept_ = ReadWholeFile(ini_);
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    picture_ = std::string(folder) + "mirvak-scr-test.bmp";
    ASSERT_TRUE(WriteWholeFile(picture_, SmallWhiteBmp()));
    ASSERT_TRUE(WriteWholeFile(ini_, kSettingsSectionLine + "ViewMode=1\r\nBltMode=0\r\n"
                                     "TimeOut=0\r\nFilePath=" + picture_ + "\r\n"));
  }
  void TearDown() override {
    DeleteFileA(ini_.c_str());
    // With nothing kept, the file stays deleted instead of being recreated empty.
    if (!kept_.empty()) {
      WriteWholeFile(ini_, kept_);
    }
    DeleteFileA(picture_.c_str());
  }
  std::string ini_;
  std::string kept_;
  std::string picture_;
};

// The colour of the screen at a point, as another process drew it.
COLORREF ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

TEST_F(ScrProcess, FullScreenCoversTheDesktopInBlackAndClosesOnAKey) {
  Scr saver(L"/s");
  ASSERT_TRUE(saver.started());
  HWND window = WaitForTopLevel(saver.id(), kSaverClass);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(mirvak::testing::WindowPlace(window), mirvak::testing::VirtualScreenPlace());
  RECT r{};
  GetWindowRect(window, &r);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // The saver's process activates its window a moment after creating it.
  for (int attempt = 0; attempt < 60 && GetForegroundWindow() != window; ++attempt) {
    testing::PumpMessages(50);
  }
  EXPECT_EQ(GetForegroundWindow(), window);
  // The screen turns black everywhere the window covers (the display lags a little).
  const POINT probes[] = {{r.left + 1, r.top + 1}, {(r.left + r.right) / 4, (r.top + r.bottom) / 4},
                          {r.right - 2, r.bottom - 2}, {r.left + 1, r.bottom - 2}};
  bool black = false;
  for (int attempt = 0; attempt < 100 && !black; ++attempt) {
    // All probes must be black in the same pass; one that is not restarts the check after 50 ms,
    // for up to 100 passes.
    black = true;
    for (const POINT& p : probes) {
      black = black && ScreenPixel(p.x, p.y) == RGB(0, 0, 0);
    }
    if (!black) {
      testing::PumpMessages(50);
    }
  }
  EXPECT_TRUE(black);
  EXPECT_TRUE(saver.Running());
  PressKey('K');
  EXPECT_EQ(saver.WaitForExit(), 0);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(ScrProcess, SecondFullScreenLeavesTheFirstAlone) {
  Scr first(L"/s");
  ASSERT_TRUE(first.started());
  HWND window = WaitForTopLevel(first.id(), kSaverClass);
  ASSERT_NE(window, nullptr);
  Scr second(L"-S");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.WaitForExit(), 0);
  // Process 0 counts saver windows of any process, so a window from the second run would show up
  // here too.
  EXPECT_EQ(TopLevelWindows(0, kSaverClass).size(), 1u);
  EXPECT_TRUE(first.Running());
  PostMessageW(window, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(first.WaitForExit(), 0);
}

TEST_F(ScrProcess, PreviewFillsOurWindowIgnoresInputAndEndsWithIt) {
  HWND parent = CreateOurWindow(L"preview parent", 320, 260);
  ASSERT_NE(parent, nullptr);
  Scr saver(WithWindow(L"/p %u", parent));
  ASSERT_TRUE(saver.started());
  HWND child = nullptr;
  for (int attempt = 0; attempt < 500 && child == nullptr; ++attempt) {
    // The preview is a child window, which EnumWindows does not list, so it is looked for directly
    // under the parent.
    child = FindWindowExW(parent, nullptr, kSaverClass, nullptr);
    if (child == nullptr) {
      testing::PumpMessages(20);
    }
  }
  ASSERT_NE(child, nullptr);
  // The 320 x 260 given at creation includes frame and caption, so the client areas are compared.
  RECT parent_client{};
  GetClientRect(parent, &parent_client);
  RECT child_client{};
  GetClientRect(child, &child_client);
  EXPECT_EQ(child_client.right, parent_client.right);
  EXPECT_EQ(child_client.bottom, parent_client.bottom);
  EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
  PostMessageW(child, WM_KEYDOWN, 'A', 0);
  PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  testing::PumpMessages(300);
  EXPECT_TRUE(saver.Running());
  EXPECT_TRUE(IsWindow(child));
  // Destroying the parent takes the saver's child window with it, and the process must then end by
  // itself.
  DestroyWindow(parent);
  EXPECT_EQ(saver.WaitForExit(), 0);
}

class ScrEndsQuietly : public ScrProcess, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(ScrEndsQuietly, WithoutAnyWindow) {
  Scr saver(GetParam());
  ASSERT_TRUE(saver.started());
  // A run that stayed open, waiting for input, would give -1 here after 15 seconds.
  EXPECT_EQ(saver.WaitForExit(), 0);
  EXPECT_TRUE(TopLevelWindows(0, kSaverClass).empty());
  EXPECT_TRUE(TopLevelWindows(saver.id(), L"#32770").empty());
}

INSTANTIATE_TEST_SUITE_P(Switches, ScrEndsQuietly,
                         ::testing::Values(L"/p", L"/p 0", L"/P:123456789", L"/a", L"/a 4242"));

struct DialogCase {
  const char* name;
  const wchar_t* arguments;  // %u: our window
  // Non-zero when the dialog must have our window as its owner; otherwise it must have none.
  int owned;
};

// Lets googletest print a failing case by name instead of as raw bytes.
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class ScrDialog : public ScrProcess, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(ScrDialog, ShowsDialog2003AndEndsOnCancel) {
  const DialogCase c = GetParam();
  HWND owner = CreateOurWindow(L"settings", 300, 200);
  ASSERT_NE(owner, nullptr);
  Scr saver(WithWindow(c.arguments, owner));
  ASSERT_TRUE(saver.started());
  // #32770 is the system's window class for dialogs.
  HWND dialog = WaitForTopLevel(saver.id(), L"#32770");
  ASSERT_NE(dialog, nullptr);
  wchar_t caption[64];
  GetWindowTextW(dialog, caption, 64);
  EXPECT_STREQ(caption, L"MIRVAK Screen Saver 設定");
  EXPECT_NE(GetDlgItem(dialog, 1001), nullptr);
  EXPECT_NE(GetDlgItem(dialog, 1201), nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), c.owned ? owner : nullptr);
  // Posted, not sent, so the test does not block inside the dialog's own handling of Cancel.
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(saver.WaitForExit(), 0);
  DestroyWindow(owner);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ScrDialog,
    ::testing::Values(DialogCase{"NoArgument", L"", 0}, DialogCase{"OwnedAfterColon", L"/c:%u", 1},
                      DialogCase{"OwnedAfterSpace", L"/C %u", 1}, DialogCase{"UnknownSwitch", L"/q", 0}),
    [](const ::testing::TestParamInfo<DialogCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace mirvak
