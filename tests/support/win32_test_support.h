// What the Windows test programs share: the built MirvakScr.scr, the settings file in
// the Windows directory, whole-file reads and writes, real key and button presses, and
// where a window stands.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/settings_section.h"

namespace mirvak::testing {

// MirvakScr.scr sits two folders above every test program in the build tree.
inline std::wstring ScrPath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  for (int i = 0; i < 3; ++i) p = p.substr(0, p.find_last_of(L"\\/"));
  return p + L"\\MirvakScr.scr";
}

// Where the profile functions keep "MirvakSr.ini": the Windows directory.
inline std::string SettingsIniPath() {
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\MirvakSr.ini";
}

// name in the Windows temporary folder.
inline std::string TempPath(const std::string& name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

inline void WriteSaverSetting(const char* key, const std::string& value) {
  WritePrivateProfileStringA(kSettingsSection, key, value.c_str(), "MirvakSr.ini");
}

// The header of a 32-bit top-left-first (top_down) or bottom-up bitmap of width x height
// pixels, for DIB sections and pixel reads.
inline BITMAPINFO ThirtyTwoBitInfo(int width, int height, bool top_down) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = top_down ? -height : height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A window procedure that never repaints: what a test draws stays as it is, even when
// the window system asks for a repaint later on.
inline LRESULT CALLBACK StillWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_PAINT) {
    ValidateRect(window, nullptr);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// What a window (or, for null, the whole screen) shows in its top-left width x height
// pixels, read back exactly: 0x00RRGGBB, top row first.
inline std::vector<uint32_t> CapturePixels(HWND window, int width, int height) {
  BITMAPINFO info = ThirtyTwoBitInfo(width, height, true);
  void* bits = nullptr;
  HDC source = GetDC(window);
  HDC memory = CreateCompatibleDC(source);
  HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, section);
  BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* p = static_cast<const uint32_t*>(bits);
  std::vector<uint32_t> pixels(p, p + static_cast<size_t>(width) * static_cast<size_t>(height));
  for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
  SelectObject(memory, previous);
  DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(window, source);
  return pixels;
}

// Presses and releases a key through the system's input queue, as a keyboard would.
inline void PressKey(WORD key) {
  INPUT input[2]{};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}

// Presses and releases a mouse button (MOUSEEVENTF_LEFTDOWN and MOUSEEVENTF_LEFTUP, ...).
inline void PressButton(DWORD down, DWORD up) {
  INPUT input[2]{};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = down;
  input[1].mi.dwFlags = up;
  SendInput(2, input, sizeof(INPUT));
}

// Where a window stands and where the virtual screen is, as "x,y widthxheight", for
// comparing the two with a readable failure.
inline std::string WindowPlace(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

inline std::string VirtualScreenPlace() {
  return std::to_string(GetSystemMetrics(SM_XVIRTUALSCREEN)) + "," +
         std::to_string(GetSystemMetrics(SM_YVIRTUALSCREEN)) + " " +
         std::to_string(GetSystemMetrics(SM_CXVIRTUALSCREEN)) + "x" +
         std::to_string(GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

// The next free slot of the process's GDI handle table: it climbs when objects leak.
inline uint32_t GdiHandleSlot() {
  HDC probe = CreateCompatibleDC(nullptr);
  const uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(probe)) & 0xFFFF;
  DeleteDC(probe);
  return slot;
}

// The process's working set, for soaks that must not grow.
inline size_t WorkingSetBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

// Handles this thread's messages for ms milliseconds. Windows of ours may be a parent
// or an owner of the saver's, whose creation waits for them.
inline void PumpMessages(DWORD ms) {
  const DWORD until = GetTickCount() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const DWORD now = GetTickCount();
    if (static_cast<int32_t>(now - until) >= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, until - now, QS_ALLINPUT);
  }
}

// Starts the built MirvakScr.scr with the arguments; false when it cannot be started.
inline bool StartScr(const std::wstring& arguments, PROCESS_INFORMATION& process) {
  std::wstring line = L"\"" + ScrPath() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process) != 0;
}

// Waits, handling this thread's messages, for a process to end: its exit code, or
// STILL_ACTIVE when it still runs after ms milliseconds.
inline DWORD WaitForExitPumping(HANDLE process, DWORD ms) {
  const DWORD until = GetTickCount() + ms;
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    if (static_cast<int32_t>(GetTickCount() - until) >= 0) return STILL_ACTIVE;
    PumpMessages(20);
  }
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  return code;
}

// Registers a window class of the tests' own with the procedure and a black background,
// as the host's saver class has.
inline void RegisterBlackWindowClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = name;
  RegisterClassW(&window_class);
}

}  // namespace mirvak::testing
