// The screen-saver host: starts the mode the command line asks for, owns the saver
// window's class and message loop, and closes the full-screen saver on user activity.
#include "win32/screensaver_host.h"

#include <cstdint>

#include "resources/resource_ids.h"
#include "saver/close_on_input.h"
#include "saver/command_line.h"

HINSTANCE hMainInstance = nullptr;
HWND hMainWindow = nullptr;

namespace {

// Held while a full-screen saver runs, so a second /s finds it and leaves.
constexpr wchar_t kFullScreenMutexName[] = L"Local\\MirvakScr.FullScreen";

struct HostState {
  mirvak::SaverMode mode = mirvak::SaverMode::kConfigure;
  HWND window = nullptr;
  mirvak::CloseOnInput close_on_input;
  // Posted to the saver window to close it once activity was seen.
  UINT close_message = 0;
  int cursor_hidden = 0;
};

HostState host;

bool IsFullScreenWindow(HWND hwnd) {
  return host.mode == mirvak::SaverMode::kFullScreen && hwnd != nullptr && hwnd == host.window;
}

void BeginClosing(HWND hwnd) { PostMessageW(hwnd, host.close_message, 0, 0); }

// The class procedure: keeps timer work from delaying the close, closes the window when
// asked and ends the message loop when the window is gone; the rest is the saver's.
LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (host.window == nullptr && host.mode != mirvak::SaverMode::kConfigure) {
    // The first messages (WM_NCCREATE, WM_CREATE) arrive before CreateWindow returns.
    host.window = hwnd;
  }
  if (message == host.close_message && host.close_message != 0) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_TIMER && host.close_on_input.closing) {
    return 0;
  }
  const LRESULT result = ScreenSaverProc(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY && hwnd == host.window) {
    host.window = nullptr;
    hMainWindow = nullptr;
    PostQuitMessage(0);
  }
  return result;
}

bool RegisterSaverClass() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = HostWindowProc;
  window_class.hInstance = hMainInstance;
  window_class.hIcon = LoadIconW(hMainInstance, MAKEINTRESOURCEW(IDI_SAVER_WINDOW));
  window_class.hCursor = nullptr;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kSaverWindowClass;
  return RegisterClassW(&window_class) != 0;
}

void UnregisterSaverClass() { UnregisterClassW(kSaverWindowClass, hMainInstance); }

// The window's title: the saver's name from string 1.
void LoadSaverName(wchar_t* name, int capacity) {
  if (LoadStringW(hMainInstance, IDS_SAVER_NAME, name, capacity) <= 0) {
    name[0] = L'\0';
  }
}

// True when a quit message is waiting; code receives its exit code.
bool QuitPending(int* code) {
  MSG message;
  if (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
    *code = static_cast<int>(message.wParam);
    return true;
  }
  return false;
}

// Keys are not translated: no character of the key that closes the saver reaches the
// window that becomes active afterwards.
int RunMessageLoop() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      return static_cast<int>(message.wParam);
    }
    if (got == -1) {
      return 1;
    }
    DispatchMessageW(&message);
  }
}

// Runs the message loop of a created saver window until it is destroyed, or ends at once
// when the saver's WM_CREATE already asked to quit.
int RunSaverWindow(HWND hwnd, bool show) {
  int code = 0;
  if (QuitPending(&code)) {
    DestroyWindow(hwnd);
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return code;
  }
  if (show) {
    POINT pointer{};
    const BOOL has_pointer = GetCursorPos(&pointer);
    host.close_on_input.Start(GetTickCount(), has_pointer != FALSE, pointer.x, pointer.y);
    ShowCursor(FALSE);
    host.cursor_hidden = 1;
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);
  }
  code = RunMessageLoop();
  if (IsWindow(hwnd)) {
    DestroyWindow(hwnd);
  }
  // Destroying the window may post one more quit; it must not end a later loop.
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  return code;
}

int RunFullScreen() {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kFullScreenMutexName);
  if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return 0;
  }
  host = HostState{};
  hMainWindow = nullptr;
  host.mode = mirvak::SaverMode::kFullScreen;
  host.close_message = RegisterWindowMessageW(L"MirvakScr.CloseSaver");
  int code = 1;
  if (RegisterSaverClass()) {
    wchar_t name[64];
    LoadSaverName(name, 64);
    // The virtual desktop spans every monitor; its origin is negative when a monitor
    // lies left of or above the primary one.
    const HWND hwnd = CreateWindowExW(
        WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kSaverWindowClass, name, WS_POPUP,
        GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
        GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), nullptr, nullptr,
        hMainInstance, nullptr);
    if (hwnd != nullptr) {
      hMainWindow = hwnd;
      code = RunSaverWindow(hwnd, true);
    }
    UnregisterSaverClass();
  }
  if (host.cursor_hidden) {
    ShowCursor(TRUE);
  }
  host = HostState{};
  hMainWindow = nullptr;
  if (mutex != nullptr) {
    CloseHandle(mutex);
  }
  return code;
}

// The preview child fills the parent's client area; a missing or invalid parent ends
// the process quietly.
int RunPreview(const mirvak::SaverCommand& command) {
  const HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(command.window));
  if (!command.has_window || parent == nullptr || !IsWindow(parent)) {
    return 0;
  }
  RECT client{};
  GetClientRect(parent, &client);
  host = HostState{};
  hMainWindow = nullptr;
  host.mode = mirvak::SaverMode::kPreview;
  int code = 1;
  if (RegisterSaverClass()) {
    wchar_t name[64];
    LoadSaverName(name, 64);
    const HWND hwnd = CreateWindowExW(0, kSaverWindowClass, name, WS_CHILD | WS_VISIBLE, 0, 0,
                                      client.right, client.bottom, parent, nullptr, hMainInstance, nullptr);
    if (hwnd != nullptr) {
      hMainWindow = hwnd;
      code = RunSaverWindow(hwnd, false);
    }
    UnregisterSaverClass();
  }
  host = HostState{};
  hMainWindow = nullptr;
  return code;
}

INT_PTR CALLBACK HostDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return ScreenSaverConfigureDialog(dialog, message, wParam, lParam);
}

// The dialog is owned by the window the command line names or, for a bare /c, by the
// foreground window; a handle that names no window leaves it without an owner.
int RunConfigure(const mirvak::SaverCommand& command) {
  HWND owner = nullptr;
  if (command.configure_switch) {
    owner = command.has_window ? reinterpret_cast<HWND>(static_cast<uintptr_t>(command.window))
                               : GetForegroundWindow();
  }
  if (owner != nullptr && !IsWindow(owner)) {
    owner = nullptr;
  }
  host = HostState{};
  hMainWindow = nullptr;
  if (!RegisterDialogClasses(hMainInstance)) {
    return 0;
  }
  const INT_PTR result =
      DialogBoxParamW(hMainInstance, MAKEINTRESOURCEW(IDD_CONFIGURE), owner, HostDialogProc, 0);
  // The dialog may end its life with PostQuitMessage; the quit belongs to no loop of ours.
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  return result == -1 ? 1 : 0;
}

}  // namespace

LRESULT WINAPI DefScreenSaverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return 1;
  }
  if (!IsFullScreenWindow(hwnd)) {
    // The preview ignores input: it never closes, and the parent destroys it.
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  mirvak::CloseOnInput& close = host.close_on_input;
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(nullptr);
      return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      if (close.KeyOrButtonPressed()) {
        BeginClosing(hwnd);
      }
      return 0;
    case WM_MOUSEMOVE: {
      // Screen coordinates, so the place the pointer was first seen stays comparable.
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ClientToScreen(hwnd, &at);
      if (close.MouseMoved(at.x, at.y, GetTickCount())) {
        BeginClosing(hwnd);
      }
      return 0;
    }
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
      if (close.ActivationChanged(wParam != FALSE)) {
        BeginClosing(hwnd);
      }
      break;
    case WM_ACTIVATE:
      if (close.ActivationChanged(LOWORD(wParam) != WA_INACTIVE)) {
        BeginClosing(hwnd);
      }
      break;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_SCREENSAVE:
        case SC_CLOSE:
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
        case SC_TASKLIST:
          return 0;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int RunScreenSaverHost(HINSTANCE instance, const char* command_line) {
  hMainInstance = instance;
  const mirvak::SaverCommand command = mirvak::ParseSaverCommandLine(command_line);
  switch (command.mode) {
    case mirvak::SaverMode::kFullScreen:
      return RunFullScreen();
    case mirvak::SaverMode::kPreview:
      return RunPreview(command);
    case mirvak::SaverMode::kPassword:
      return 0;
    case mirvak::SaverMode::kConfigure:
    default:
      return RunConfigure(command);
  }
}
