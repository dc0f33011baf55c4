/*
 * Runs a test's queued steps from a 15 ms thread timer, so they execute inside whatever message
 * loop the thread is in at the time. Run and During put Start and Stop around the blocking call;
 * Start stores the driver in active_driver, where the static Tick finds it, so one driver can tick
 * at a time. RunSteps works through the steps and, once the watchdog time has passed, closes the
 * thread's windows and posts a quit. Two free helpers find a window of the thread and read back
 * its pixels.
 */
#include "host_driver.h"

#include <memory>

#include "tests/support/win32_test_support.h"
#include "win32/screensaver_host.h"

namespace mirvak::testing {

namespace {

HostDriver* active_driver = nullptr;

// #32770 is the system's dialog class. A modal dialog has to end through EndDialog for its own
// loop to return; other windows are destroyed directly.
BOOL CALLBACK EndWindow(HWND hwnd, LPARAM) {
  wchar_t name[32];
  GetClassNameW(hwnd, name, 32);
  if (lstrcmpW(name, L"#32770") == 0) {
    EndDialog(hwnd, IDCANCEL);
  } else {
    DestroyWindow(hwnd);
  }
  return TRUE;
}

struct WindowSearch {
  const wchar_t* class_name;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM param) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
  wchar_t name[64];
  GetClassNameW(hwnd, name, 64);
  if (lstrcmpW(name, search->class_name) == 0 && IsWindowVisible(hwnd)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

uint32_t NowMs() { return GetTickCount(); }

HostDriver& HostDriver::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

HostDriver& HostDriver::Wait(uint32_t ms) {
  auto until = std::make_shared<uint32_t>(0);
  auto armed = std::make_shared<bool>(false);
  return Then([=]() {
    if (!*armed) {
      *armed = true;
      *until = NowMs() + ms;
    }
    // The signed difference survives the tick count's wrap: with until 0x10 and now 0xFFFFFFF0 it
    // is -32, so the wait goes on.
    return static_cast<int32_t>(NowMs() - *until) >= 0;
  });
}

void CALLBACK HostDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (active_driver != nullptr) {
    active_driver->RunSteps();
  }
}

void HostDriver::RunSteps() {
  // A step that opens a modal loop keeps the timer firing; it must not re-enter itself.
  if (in_step_) {
    return;
  }
  if (NowMs() - started_ms_ > watchdog_ms) {
    if (!watchdog_fired) {
      watchdog_fired = 1;
      EndEverything();
    }
    return;
  }
  in_step_ = true;
  // Finished steps follow each other within one tick; a step that returns false keeps its place
  // and is called again on the next.
  while (next_ < steps_.size() && steps_[next_]()) {
    ++next_;
  }
  in_step_ = false;
  if (next_ == steps_.size()) {
    finished = 1;
  }
}

// Closes this thread's windows so a host that does not end by itself returns.
void HostDriver::EndEverything() {
  EnumThreadWindows(GetCurrentThreadId(), EndWindow, 0);
  PostQuitMessage(0);
}

void HostDriver::Start() {
  finished = steps_.empty() ? 1 : 0;
  watchdog_fired = 0;
  next_ = 0;
  started_ms_ = NowMs();
  active_driver = this;
  timer_ = SetTimer(nullptr, 0, 15, Tick);
}

void HostDriver::Stop() {
  KillTimer(nullptr, timer_);
  timer_ = 0;
  active_driver = nullptr;
  if (watchdog_fired) {
    // The watchdog's quit belongs to no later loop.
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
}

int HostDriver::Run(const char* command_line) {
  Start();
  const int result = RunScreenSaverHost(GetModuleHandleW(nullptr), command_line);
  Stop();
  return result;
}

void HostDriver::During(const std::function<void()>& body) {
  Start();
  body();
  Stop();
}

HWND FindThreadWindow(const wchar_t* class_name) {
  WindowSearch search{class_name, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<uint32_t> ReadClientPixels(HWND hwnd, int* width, int* height) {
  RECT client{};
  GetClientRect(hwnd, &client);
  *width = client.right;
  *height = client.bottom;
  std::vector<uint32_t> pixels;
  if (client.right <= 0 || client.bottom <= 0) {
    return pixels;
  }
  BITMAPINFO info = ThirtyTwoBitInfo(client.right, client.bottom, true);
  void* bits = nullptr;
  HDC window_dc = GetDC(hwnd);
  HBITMAP section = CreateDIBSection(window_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(window_dc);
  HGDIOBJ old = SelectObject(memory, section);
  BitBlt(memory, 0, 0, client.right, client.bottom, window_dc, 0, 0, SRCCOPY);
  // GDI may batch the blit, so it must be flushed before the section's memory is read directly.
  GdiFlush();
  const uint32_t* p = static_cast<const uint32_t*>(bits);
  pixels.assign(p, p + static_cast<size_t>(client.right) * static_cast<size_t>(client.bottom));
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(section);
  ReleaseDC(hwnd, window_dc);
  // The top byte of a 32-bit GDI pixel carries no colour; clearing it lets callers compare with
  // plain values such as 0xFFFFFF.
  for (uint32_t& v : pixels) {
    v &= 0x00FFFFFFu;
  }
  return pixels;
}

}  // namespace mirvak::testing
