// The screen-saver host under Wine, driven from inside the test program: the
// full-screen window, closing on input, the preview child and the dialog path.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_driver.h"
#include "resources/resource_ids.h"
#include "saver/close_on_input.h"
#include "win32/screensaver_host.h"
#include "test_callbacks.h"
#include "tests/support/import_patch.h"
#include "tests/support/win32_test_support.h"

namespace mirvak {
namespace {

using testing::CallbackLog;
using testing::HostDriver;
using testing::ReadClientPixels;
using testing::callback_log;

HINSTANCE Self() { return GetModuleHandleW(nullptr); }

// Serves as a first step: it returns false until the window is visible, so the driver asks again
// each tick and later steps can use hMainWindow.
bool SaverShown() { return hMainWindow != nullptr && IsWindowVisible(hMainWindow); }

// A plain top-level window of the test's own, for owners, parents and activation.
HWND CreateTestWindow(const wchar_t* title, DWORD style, int x, int y, int width, int height) {
  // A class name can be registered once per module, so the atom is kept across calls and tests.
  static ATOM atom = 0;
  if (atom == 0) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = Self();
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    window_class.lpszClassName = L"MirvakHostTestWindow";
    atom = RegisterClassW(&window_class);
  }
  return CreateWindowExW(0, L"MirvakHostTestWindow", title, style, x, y, width, height, nullptr, nullptr,
                         Self(), nullptr);
}

// Window handles have 32 significant bits, so the cast to unsigned loses nothing on 64-bit
// Windows. A format without %u ignores the argument: "/c" comes back as "/c".
std::string WithWindow(const char* format, HWND hwnd) {
  char text[64];
  std::snprintf(text, sizeof(text), format, static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)));
  return text;
}

// The pointer's place in the saver window's client coordinates, moved by (dx, dy).
LPARAM ClientPointerPlus(HWND hwnd, int dx, int dy) {
  POINT p{};
  GetCursorPos(&p);
  p.x += dx;
  p.y += dy;
  ScreenToClient(hwnd, &p);
  // Going through WORD keeps the low 16 bits, so negative coordinates survive as signed words:
  // -300 travels as 0xFED4 and reads back as -300.
  return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

// The real pointer stays where it is, so offsets do not add up: PostMove(10, 0) followed by
// PostMove(-10, 10) names two places around the same spot.
void PostMove(int dx, int dy) {
  PostMessageW(hMainWindow, WM_MOUSEMOVE, 0, ClientPointerPlus(hMainWindow, dx, dy));
}

// Moves the real pointer by (dx, dy) as a mouse would.
void SendPointerMove(int dx, int dy) {
  POINT p{};
  GetCursorPos(&p);
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  // Absolute input runs from 0 to 65535 across the virtual desktop. With left 0, width 1920, the
  // pointer at 960 and dx 60, this gives 1020 * 65535 / 1919 = 34833. The 64-bit product cannot
  // overflow for far coordinates.
  input.mi.dx = static_cast<LONG>((static_cast<int64_t>(p.x + dx - left) * 65535) / (width - 1));
  input.mi.dy = static_cast<LONG>((static_cast<int64_t>(p.y + dy - top) * 65535) / (height - 1));
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  SendInput(1, &input, sizeof(INPUT));
}

class HostTest : public ::testing::Test {
 protected:
  // The log is shared by all tests here, so it is replaced before each one. Without that, exact
  // counts would include earlier runs, and hooks that capture a finished test's locals by
  // reference would still be installed.
  void SetUp() override {
    callback_log = CallbackLog{};
    // Keep the pointer away from the screen's edges, so moves in every direction fit.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
  }
};

// ---- Full screen -------------------------------------------------------------------

using FullScreenHost = HostTest;

// The window exists only while Run is in its loop, so its properties are checked inside a step.
// EXPECT, unlike ASSERT, does not leave the step on a failure, so the key press at its end is
// still sent and the saver can close.
TEST_F(FullScreenHost, TopmostToolPopupOverTheVirtualDesktopWithHiddenCursor) {
  HostDriver driver;
  HWND seen = nullptr;
  driver.Then(SaverShown).Then([&] {
    seen = hMainWindow;
    EXPECT_EQ(testing::WindowPlace(seen), testing::VirtualScreenPlace());
    RECT r{};
    GetWindowRect(seen, &r);
    RECT client{};
    GetClientRect(seen, &client);
    // Client area and window rectangle being equal in size shows that no border or caption takes
    // up any of the window.
    EXPECT_EQ(client.right, r.right - r.left);
    EXPECT_EQ(client.bottom, r.bottom - r.top);

    const LONG style = GetWindowLongW(seen, GWL_STYLE);
    const LONG ex_style = GetWindowLongW(seen, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CHILD | WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
    EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
    // For a popup GetParent returns the owner, so null here means that the saver is unowned.
    EXPECT_EQ(GetParent(seen), nullptr);

    wchar_t class_name[64];
    GetClassNameW(seen, class_name, 64);
    EXPECT_STREQ(class_name, kSaverWindowClass);
    EXPECT_EQ(GetClassLongPtrW(seen, GCLP_HCURSOR), 0);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(GetClassLongPtrW(seen, GCLP_HBRBACKGROUND)), GetStockObject(BLACK_BRUSH));
    EXPECT_NE(GetClassLongPtrW(seen, GCLP_HICON), 0);  // icon 100 of the module

    CURSORINFO cursor{};
    cursor.cbSize = sizeof(cursor);
    EXPECT_TRUE(GetCursorInfo(&cursor));
    EXPECT_EQ(cursor.flags & CURSOR_SHOWING, 0u);

    EXPECT_EQ(GetForegroundWindow(), seen);
    wchar_t title[64];
    GetWindowTextW(seen, title, 64);
    EXPECT_STREQ(title, L"MIRVAK Screen Saver");
    // This key press is what ends the saver and lets Run return; without it the run would last
    // until the watchdog.
    mirvak::testing::PressKey('A');
    return true;
  });
  EXPECT_EQ(driver.Run("/s"), 0);
  EXPECT_TRUE(driver.finished);
  EXPECT_FALSE(driver.watchdog_fired);
  // The instance is known from the start, the window only once it has been created.
  EXPECT_EQ(callback_log.creates, 1);
  EXPECT_EQ(callback_log.instance_at_create, Self());
  EXPECT_EQ(callback_log.main_window_at_create, nullptr);
  EXPECT_EQ(callback_log.created, seen);
  EXPECT_EQ(callback_log.destroys, 1);
  EXPECT_EQ(hMainWindow, nullptr);
  EXPECT_FALSE(IsWindow(seen));
  // The cursor shows again once the saver has gone.
  CURSORINFO cursor{};
  cursor.cbSize = sizeof(cursor);
  ASSERT_TRUE(GetCursorInfo(&cursor));
  EXPECT_NE(cursor.flags & CURSOR_SHOWING, 0u);
}

TEST_F(FullScreenHost, ErasesTheWindowBlack) {
  HostDriver driver;
  driver.Then(SaverShown).Then([] {
    // Paint everything white, then have the window erased again.
    HDC dc = GetDC(hMainWindow);
    RECT client{};
    GetClientRect(hMainWindow, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hMainWindow, dc);
    int width = 0;
    int height = 0;
    std::vector<uint32_t> white = ReadClientPixels(hMainWindow, &width, &height);
    // Seeing white first proves that the read-back really reaches the window; otherwise an
    // all-zero buffer could pass for a black one.
    EXPECT_EQ(white[0], 0xFFFFFFu);
    // RDW_UPDATENOW has the erase and paint done before the call returns, so the pixels can be
    // read straight afterwards.
    RedrawWindow(hMainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    std::vector<uint32_t> pixels = ReadClientPixels(hMainWindow, &width, &height);
    EXPECT_EQ(width, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    size_t not_black = 0;
    for (uint32_t v : pixels) {
      not_black += v != 0 ? 1 : 0;
    }
    EXPECT_EQ(not_black, 0u) << "of " << pixels.size();
    PostMessageW(hMainWindow, WM_KEYDOWN, VK_SPACE, 0);
    return true;
  });
  EXPECT_EQ(driver.Run("/s"), 0);
  EXPECT_TRUE(driver.finished);
  EXPECT_FALSE(driver.watchdog_fired);
}

// One way of ending the saver. The send member is a plain function pointer, so the lambdas given
// for it cannot capture anything.
struct InputCase {
  const char* name;
  void (*send)();
  int after_grace;  // 1: sent once the grace period is over
};

// GoogleTest finds this overload by argument type and prints the case's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class FullScreenClosesOn : public HostTest, public ::testing::WithParamInterface<InputCase> {};

// Real input, through Wine's input queue, ends the saver; keys and buttons at once.
TEST_P(FullScreenClosesOn, Input) {
  const InputCase c = GetParam();
  HostDriver driver;
  HWND seen = nullptr;
  driver.Then(SaverShown).Then([&] {
    seen = hMainWindow;
    return true;
  });
  // Without this wait the input goes out as soon as the saver is shown, well inside the grace
  // period, which is how keys and buttons are shown to work at once. Pointer moves need the wait
  // because the grace period ignores them.
  if (c.after_grace) {
    driver.Wait(1200);  // the one-second grace period and 200 ms to spare
  }
  driver.Then([&] {
    c.send();
    return true;
  });
  EXPECT_EQ(driver.Run("/s"), 0);
  EXPECT_TRUE(driver.finished);
  EXPECT_FALSE(driver.watchdog_fired);
  EXPECT_EQ(callback_log.destroys, 1);
  EXPECT_FALSE(IsWindow(seen));
}

// The two moves cover both axes together and one axis alone in the negative direction, so a saver
// that ignored the sign or demanded movement on both axes would fail one of them.
INSTANTIATE_TEST_SUITE_P(
    Activity, FullScreenClosesOn,
    ::testing::Values(InputCase{"Key", [] { mirvak::testing::PressKey('Q'); }, 0},
                      InputCase{"SystemKey", [] { mirvak::testing::PressKey(VK_MENU); }, 0},
                      InputCase{"LeftButton", [] { testing::PressButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP); }, 0},
                      InputCase{"RightButton",
                                [] { testing::PressButton(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP); }, 0},
                      InputCase{"MiddleButton",
                                [] { testing::PressButton(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP); }, 0},
                      InputCase{"LargeMove", [] { SendPointerMove(60, 40); }, 1},
                      InputCase{"LargeMoveUp", [] { SendPointerMove(0, -30); }, 1}),
    [](const ::testing::TestParamInfo<InputCase>& param_info) { return std::string(param_info.param.name); });

// Pins down the movement rule from both sides: large moves within the grace period and moves of up
// to 10 pixels after it leave the saver open, while 11 pixels on one axis closes it.
TEST_F(FullScreenHost, MovesDuringGraceAndJitterKeepItLargeMoveAfterCloses) {
  HostDriver driver;
  int alive_after_grace_move = 0;
  int alive_after_jitter = 0;
  driver.Then(SaverShown)
      .Then([] {
        // Windows and Wine send moves like this when a window appears.
        PostMove(200, 150);
        PostMove(-300, 0);
        return true;
      })
      .Wait(1200)  // the one-second grace period and 200 ms to spare
      .Then([&] {
        // Had the moves of 200 and -300 pixels counted, the window would be gone by now, because
        // the loop has had 1200 ms to handle them.
        alive_after_grace_move = IsWindow(hMainWindow) ? 1 : 0;
        // A mouse lying on the desk: small moves around where the pointer was.
        PostMove(10, 0);
        // This place is about 14 pixels from the resting pointer in a straight line but 10 on each
        // axis, so the limit is per axis. It is also 20 pixels from the previous message's place,
        // so moves must not be measured from one message to the next.
        PostMove(-10, 10);
        PostMove(3, -4);
        return true;
      })
      .Wait(200)
      .Then([&] {
        alive_after_jitter = IsWindow(hMainWindow) ? 1 : 0;
        // One pixel more than the largest jitter above, and the only thing that ends this run.
        PostMove(11, 0);
        return true;
      });
  EXPECT_EQ(driver.Run("/s"), 0);
  EXPECT_EQ(alive_after_grace_move, 1);
  EXPECT_EQ(alive_after_jitter, 1);
  EXPECT_TRUE(driver.finished);
  EXPECT_FALSE(driver.watchdog_fired);
  EXPECT_EQ(callback_log.destroys, 1);
}

// The system commands that reach DefWindowProcW, recorded: a refused command never does.
std::vector<WPARAM> default_system_commands;
using DefWindowProcFunction = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
// Set on the first patch and kept, since the import stays replaced for the rest of the process.
// The recorder forwards each message through it.
DefWindowProcFunction real_def_window_proc = nullptr;
LRESULT WINAPI RecordingDefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off
  // before comparing: 0xF063 is recorded as 0xF060, which is SC_CLOSE.
  if (message == WM_SYSCOMMAND) default_system_commands.push_back(wParam & 0xFFF0);
  return real_def_window_proc(hwnd, message, wParam, lParam);
}

TEST_F(FullScreenHost, RefusesScreenSaveCloseAndTaskSwitchCommands) {
  // Patching a second time would hand back the recorder as the real function, and it would then
  // call itself without end. The check keeps that from happening when the test is repeated in one
  // process.
  if (real_def_window_proc == nullptr) {
    real_def_window_proc = reinterpret_cast<DefWindowProcFunction>(mirvak::testing::ReplaceImport(
        "user32.dll", "DefWindowProcW", reinterpret_cast<void*>(RecordingDefWindowProc)));
  }
  ASSERT_NE(real_def_window_proc, nullptr) << "DefWindowProcW is imported from user32.dll";
  default_system_commands.clear();
  HostDriver driver;
  // Starting at -1 makes a zero meaningful: it can only come from the window's answer.
  LRESULT results[4] = {-1, -1, -1, -1};
  int alive = 0;
  driver.Then(SaverShown)
      .Then([&] {
        const WPARAM commands[4] = {SC_SCREENSAVE, SC_CLOSE, SC_TASKLIST, SC_NEXTWINDOW};
        for (int i = 0; i < 4; ++i) {
          results[i] = SendMessageW(hMainWindow, WM_SYSCOMMAND, commands[i], 0);
        }
        // Powering the monitor on or off stays the system's business.
        SendMessageW(hMainWindow, WM_SYSCOMMAND, SC_MONITORPOWER, -1);
        // Key and button releases are not activity of their own.
        PostMessageW(hMainWindow, WM_KEYUP, 'A', 0);
        PostMessageW(hMainWindow, WM_LBUTTONUP, 0, ClientPointerPlus(hMainWindow, 0, 0));
        return true;
      })
      .Wait(300)
      .Then([&] {
        // The releases were posted rather than sent, so this is checked after a 300 ms wait that
        // lets the loop handle them first.
        alive = IsWindow(hMainWindow) && IsWindowVisible(hMainWindow) ? 1 : 0;
        PostMessageW(hMainWindow, WM_KEYDOWN, 'A', 0);
        return true;
      });
  EXPECT_EQ(driver.Run("/s"), 0);
  EXPECT_EQ(alive, 1);
  for (LRESULT r : results) {
    EXPECT_EQ(r, 0);
  }
  // The commands are judged in two ways: the four refused ones answered 0 above, and here the list
  // holds the monitor command alone, so none of them reached the default handling.
  EXPECT_EQ(default_system_commands, std::vector<WPARAM>{SC_MONITORPOWER});
  EXPECT_TRUE(driver.finished);
  EXPECT_EQ(callback_log.destroys, 1);
}

TEST_F(FullScreenHost, ClosesWhenAnotherWindowIsActivated) {
  HostDriver driver;
  HWND other = nullptr;
  // The second step repeats until the saver is the foreground window, since it has to be active
  // before it can lose activation to the other window. No key is sent, so the loss of activation
  // has to end the run by itself.
  driver.Then(SaverShown)
      .Then([] { return GetForegroundWindow() == hMainWindow; })
      .Then([&] {
        other = CreateTestWindow(L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100);
        SetForegroundWindow(other);
        return true;
      });
  EXPECT_EQ(driver.Run("/s"), 0);
  EXPECT_TRUE(driver.finished);
  EXPECT_FALSE(driver.watchdog_fired);
  EXPECT_EQ(callback_log.destroys, 1);
  // The host does not own this window, so it outlives the run and the test has to remove it.
  DestroyWindow(other);
}

TEST_F(FullScreenHost, TimerMessagesStopOnceClosingHasBegun) {
  HostDriver driver;
  int timers_before = -1;
  int timers_after = -1;
  // The hook runs inside the handling of the key that starts the closing, a moment no driver step
  // could hit reliably. The timer message is sent, not posted, so its effect on the count is known
  // on the next line.
  callback_log.after_default = [&](HWND hwnd, UINT message) {
    if (message == WM_KEYDOWN) {
      // The key has begun the closing; a tick now must not reach the saver.
      timers_before = callback_log.timers;
      SendMessageW(hwnd, WM_TIMER, 1, 0);
      timers_after = callback_log.timers;
    }
  };
  driver.Then(SaverShown).Then([] {
    SendMessageW(hMainWindow, WM_TIMER, 1, 0);
    EXPECT_EQ(callback_log.timers, 1);
    PostMessageW(hMainWindow, WM_KEYDOWN, 'A', 0);
    return true;
  });
  EXPECT_EQ(driver.Run("/s"), 0);
  EXPECT_TRUE(driver.finished);
  // The step's own timer message brought the count to 1. Both values being 1 shows that the hook
  // ran, as they began at -1, and that the second timer message was not counted.
  EXPECT_EQ(timers_before, 1);
  EXPECT_EQ(timers_after, 1);
  EXPECT_EQ(callback_log.destroys, 1);
}

TEST_F(FullScreenHost, SecondFullScreenDoesNotStartWhileOneRuns) {
  HostDriver driver;
  int second_result = -1;
  HWND first = nullptr;
  driver.Then(SaverShown).Then([&] {
    first = hMainWindow;
    // Called from within a step, while the outer host's loop is still on the stack. It has to
    // return by itself with 0, leaving the first window in place and adding no second create to
    // the log.
    second_result = RunScreenSaverHost(Self(), "/s");
    EXPECT_EQ(hMainWindow, first);
    EXPECT_TRUE(IsWindowVisible(first));
    PostMessageW(hMainWindow, WM_KEYDOWN, 'A', 0);
    return true;
  });
  EXPECT_EQ(driver.Run("/s"), 0);
  EXPECT_EQ(second_result, 0);
  EXPECT_EQ(callback_log.creates, 1);
  EXPECT_EQ(callback_log.destroys, 1);
  // Once the first has ended, a new one starts again.
  HostDriver again;
  again.Then(SaverShown).Then([] {
    PostMessageW(hMainWindow, WM_KEYDOWN, 'A', 0);
    return true;
  });
  EXPECT_EQ(again.Run("/s"), 0);
  EXPECT_TRUE(again.finished);
  // The log is not reset between the two runs, so the count goes from 1 to 2.
  EXPECT_EQ(callback_log.creates, 2);
}

// A saver that cannot use its picture quits from WM_CREATE: the host ends without
// showing the window, and the quit does not leak into a later run.
TEST_F(FullScreenHost, QuitDuringCreateEndsWithoutShowingTheWindow) {
  callback_log.quit_at_create = 1;
  HostDriver driver;
  // The driver has no steps, so nothing here closes the window; the quit posted during creation
  // has to end the run before the watchdog would.
  EXPECT_EQ(driver.Run("/s"), 0);
  EXPECT_EQ(callback_log.creates, 1);
  EXPECT_EQ(callback_log.destroys, 1);
  EXPECT_EQ(callback_log.visible_at_destroy, 0);
  EXPECT_EQ(hMainWindow, nullptr);

  callback_log.quit_at_create = 0;
  HostDriver next;
  // The 200 ms give a left-over quit time to do its damage: it would end the loop before the last
  // step, and finished would stay 0.
  next.Then(SaverShown).Wait(200).Then([] {
    PostMessageW(hMainWindow, WM_KEYDOWN, 'A', 0);
    return true;
  });
  EXPECT_EQ(next.Run("/s"), 0);
  EXPECT_TRUE(next.finished);
  EXPECT_EQ(callback_log.destroys, 2);
}

// ---- Preview -----------------------------------------------------------------------

using PreviewHost = HostTest;

// No input ends a preview, so the test goes the other way round from the full-screen ones: it
// sends everything that closes the full-screen saver, checks that the child is still there, and
// then destroys the parent.
TEST_F(PreviewHost, ChildFillsParentIgnoresInputAndEndsWithParent) {
  HWND parent = CreateTestWindow(L"display settings", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 300, 240);
  ASSERT_NE(parent, nullptr);
  RECT parent_client{};
  GetClientRect(parent, &parent_client);
  HostDriver driver;
  HWND child = nullptr;
  int alive_after_input = 0;
  int cursor_shown = 0;
  driver.Then([] { return hMainWindow != nullptr && IsWindowVisible(hMainWindow); })
      .Then([&] {
        child = hMainWindow;
        EXPECT_EQ(GetParent(child), parent);
        EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
        RECT client{};
        GetClientRect(child, &client);
        EXPECT_EQ(client.right, parent_client.right);
        EXPECT_EQ(client.bottom, parent_client.bottom);
        POINT origin{0, 0};
        // Maps the child's client origin into the parent's client coordinates; (0, 0) together
        // with the equal sizes means that the child covers the parent's client area exactly.
        MapWindowPoints(child, parent, &origin, 1);
        EXPECT_EQ(origin.x, 0);
        EXPECT_EQ(origin.y, 0);
        // Input that would close the full-screen saver.
        PostMessageW(child, WM_KEYDOWN, 'A', 0);
        PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(child, WM_MOUSEMOVE, 0, MAKELPARAM(150, 100));
        PostMessageW(child, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        PostMessageW(child, WM_ACTIVATE, WA_INACTIVE, 0);
        return true;
      })
      .Wait(1200)  // the one-second grace period and 200 ms to spare
      .Then([&] {
        // The moves are repeated because those sent earlier fell within the grace period, where
        // even the full-screen saver ignores them. From (150, 100) to (2, 2) is far more than the
        // 10 pixels it tolerates.
        PostMessageW(child, WM_MOUSEMOVE, 0, MAKELPARAM(150, 100));
        PostMessageW(child, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        return true;
      })
      .Wait(200)
      .Then([&] {
        alive_after_input = IsWindow(child) ? 1 : 0;
        CURSORINFO cursor{};
        cursor.cbSize = sizeof(cursor);
        GetCursorInfo(&cursor);
        cursor_shown = (cursor.flags & CURSOR_SHOWING) ? 1 : 0;
        // Destroying a parent destroys its children too, and the end of the child is what must let
        // the host return.
        DestroyWindow(parent);
        return true;
      });
  EXPECT_EQ(driver.Run(WithWindow("/p %u", parent).c_str()), 0);
  EXPECT_TRUE(driver.finished);
  EXPECT_FALSE(driver.watchdog_fired);
  EXPECT_EQ(alive_after_input, 1);
  EXPECT_EQ(cursor_shown, 1);
  EXPECT_EQ(callback_log.creates, 1);
  EXPECT_EQ(callback_log.main_window_at_create, nullptr);
  EXPECT_EQ(callback_log.destroys, 1);
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(PreviewHost, NeverHidesThePointer) {
  HWND parent = CreateTestWindow(L"display settings", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50, 320, 240);
  ASSERT_NE(parent, nullptr);
  // CreateTestWindow gives its class no cursor, so the parent has no shape of its own to put in
  // place of this one. A shared system cursor keeps its handle, which is why handles can be
  // compared below.
  const HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
  HostDriver driver;
  HCURSOR after_set_cursor = nullptr, after_pointer_move = nullptr;
  driver.Then([] { return hMainWindow != nullptr && IsWindowVisible(hMainWindow); })
      .Then([&] {
        HWND child = hMainWindow;
        // What Windows sends while the pointer is over the child's client area: the
        // default handling leaves the pointer as the parent and the class have it.
        SetCursor(cross);
        SendMessageW(child, WM_SETCURSOR, reinterpret_cast<WPARAM>(child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        after_set_cursor = GetCursor();
        // And the real pointer moved onto the child.
        SetCursor(cross);
        RECT r{};
        GetWindowRect(child, &r);
        // First places the pointer at the child's centre, then sends a small move through the
        // input queue, so that the system itself produces the cursor messages.
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendPointerMove(4, 3);
        return true;
      })
      .Wait(300)
      .Then([&] {
        after_pointer_move = GetCursor();
        DestroyWindow(parent);
        return true;
      });
  EXPECT_EQ(driver.Run(WithWindow("/p %u", parent).c_str()), 0);
  EXPECT_TRUE(driver.finished);
  EXPECT_FALSE(driver.watchdog_fired);
  EXPECT_EQ(after_set_cursor, cross) << "WM_SETCURSOR hid the pointer over the preview";
  EXPECT_EQ(after_pointer_move, cross) << "the pointer moved onto the preview was hidden";
}

class PreviewWithoutParent : public HostTest, public ::testing::WithParamInterface<const char*> {};

// Each of these commands names no usable parent, and the host must return without creating a
// saver, registering dialog classes or opening a dialog.
TEST_P(PreviewWithoutParent, EndsQuietly) {
  std::string command = GetParam();
  if (command.find("%u") != std::string::npos) {
    // A handle that named a window once.
    HWND gone = CreateTestWindow(L"gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    // The window is destroyed before its handle is written into the command, so the host gets a
    // well-formed number that no longer names a window.
    DestroyWindow(gone);
    command = WithWindow(command.c_str(), gone);
  }
  HostDriver driver;
  // There are no steps to close anything, so a host that wrongly opened a window would hang; the
  // shorter limit makes that fail in 5 seconds instead of 20.
  driver.watchdog_ms = 5000;
  EXPECT_EQ(driver.Run(command.c_str()), 0);
  EXPECT_FALSE(driver.watchdog_fired);
  EXPECT_EQ(callback_log.creates, 0);
  EXPECT_EQ(callback_log.register_calls, 0);
  EXPECT_EQ(callback_log.dialog_inits, 0);
}

// Covers a missing handle, a colon with nothing after it, zero, a destroyed window and the largest
// 32-bit value.
INSTANTIATE_TEST_SUITE_P(Handles, PreviewWithoutParent,
                         ::testing::Values("/p", "/p:", "/p 0", "/P:%u", "/p 4294967295"));

// ---- Configuration -----------------------------------------------------------------

enum class Owner { kNone, kGiven, kForeground };

struct ConfigureCase {
  const char* name;
  const char* command;  // %u is replaced by the owner window's handle
  Owner owner;
  int owner_destroyed;  // the handle names a window that no longer exists
};

void PrintTo(const ConfigureCase& c, std::ostream* os) { *os << c.name; }

class ConfigureHost : public HostTest, public ::testing::WithParamInterface<ConfigureCase> {};

TEST_P(ConfigureHost, RegistersClassesThenShowsDialog2003) {
  const ConfigureCase c = GetParam();
  HWND owner = CreateTestWindow(L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 150);
  ASSERT_NE(owner, nullptr);
  SetForegroundWindow(owner);
  // The BareSwitch case expects the foreground window as the dialog's owner, so the test stops
  // here if the window did not get that place.
  ASSERT_EQ(GetForegroundWindow(), owner);
  HWND named = owner;
  // For a stale handle the command names another window than the live one in the foreground. The
  // expected owner is then null, which shows that the host does not fall back to the foreground
  // window.
  if (c.owner_destroyed) {
    named = CreateTestWindow(L"gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    DestroyWindow(named);
  }
  int has_controls = 0;
  // The controls are looked up while the dialog is being set up, because they no longer exist once
  // Run has returned.
  callback_log.on_dialog_init = [&](HWND dialog) {
    has_controls = GetDlgItem(dialog, IDC_FILE_PATH) != nullptr && GetDlgItem(dialog, IDC_PICTURE_SIZE) != nullptr &&
                   GetDlgItem(dialog, IDOK) != nullptr;
  };
  // No step closes the dialog, so it has to end without the driver's help before the watchdog's 20
  // seconds are over.
  HostDriver driver;
  EXPECT_EQ(driver.Run(WithWindow(c.command, named).c_str()), 0);
  EXPECT_FALSE(driver.watchdog_fired);
  EXPECT_EQ(callback_log.register_calls, 1);
  EXPECT_EQ(callback_log.register_instance, Self());
  EXPECT_EQ(callback_log.dialog_inits, 1);
  // Taken at the moment the dialog opened, this count proves the order: the classes were
  // registered before the dialog, not merely at some time in the run.
  EXPECT_EQ(callback_log.register_calls_at_dialog, 1);
  EXPECT_EQ(has_controls, 1);
  EXPECT_EQ(callback_log.creates, 0);
  switch (c.owner) {
    case Owner::kNone:
      EXPECT_EQ(callback_log.dialog_owner, nullptr);
      break;
    case Owner::kGiven:
    // Both cases expect the same window, since the test made its owner window the foreground one.
    case Owner::kForeground:
      EXPECT_EQ(callback_log.dialog_owner, owner);
      break;
  }
  DestroyWindow(owner);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ConfigureHost,
    ::testing::Values(ConfigureCase{"NoArgument", "", Owner::kNone, 0},
                      ConfigureCase{"BareSwitch", "/c", Owner::kForeground, 0},
                      ConfigureCase{"ColonHandle", "/c:%u", Owner::kGiven, 0},
                      ConfigureCase{"SpaceHandle", "-C %u", Owner::kGiven, 0},
                      ConfigureCase{"UnknownSwitch", "/x", Owner::kNone, 0},
                      ConfigureCase{"StaleHandle", "/c:%u", Owner::kNone, 1}),
    [](const ::testing::TestParamInfo<ConfigureCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(HostTest, NoDialogWhenRegisterDialogClassesFails) {
  // Has to be set after SetUp, which replaces the whole log, and before Run, which is when the
  // host asks for the registration.
  callback_log.register_result = FALSE;
  HostDriver driver;
  driver.watchdog_ms = 5000;
  EXPECT_EQ(driver.Run("/c"), 0);
  EXPECT_FALSE(driver.watchdog_fired);
  EXPECT_EQ(callback_log.register_calls, 1);
  EXPECT_EQ(callback_log.dialog_inits, 0);
}

// The dialog posts a quit as it ends; it must not end the next run's loop.
TEST_F(HostTest, DialogsQuitDoesNotEndALaterSaver) {
  HostDriver dialog;
  EXPECT_EQ(dialog.Run(""), 0);
  EXPECT_EQ(callback_log.dialog_inits, 1);
  EXPECT_EQ(callback_log.dialog_destroys, 1);
  MSG quit;
  // PM_NOREMOVE looks without taking, so the saver run that follows meets the queue exactly as the
  // dialog run left it.
  EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  HostDriver saver;
  saver.Then(SaverShown).Wait(200).Then([] {
    PostMessageW(hMainWindow, WM_KEYDOWN, 'A', 0);
    return true;
  });
  EXPECT_EQ(saver.Run("/s"), 0);
  EXPECT_TRUE(saver.finished);
}

TEST_F(HostTest, PasswordSwitchDoesNothing) {
  HostDriver driver;
  driver.watchdog_ms = 5000;
  EXPECT_EQ(driver.Run("/a 1234"), 0);
  // One sum checks three counters at once: no class registration, no dialog and no saver window.
  EXPECT_EQ(callback_log.register_calls + callback_log.dialog_inits + callback_log.creates, 0);
  // The instance is set even for a switch that does nothing else.
  EXPECT_EQ(hMainInstance, Self());
}

}  // namespace
}  // namespace mirvak
