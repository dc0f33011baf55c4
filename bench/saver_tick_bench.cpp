// The saver's drawing under Wine on a 1920 x 1080 screen, as ratios to the filter step
// measured in the same run (the machine is noisy; the ratios are what carries over):
//  1. ticks: one saver-window tick (draw + filter step) per display method, with a
//     1920 x 1080 and a 4000 x 3000 picture, through the saver window itself (the frame
//     composed and handed over in one BitBlt: "composed") beside the literal GDI route
//     (StretchDIBits of the whole picture, tiles through a whole-picture memory bitmap:
//     "GDI"), each divided by the filter step of that picture;
//  2. memory: the peak private bytes of each .scr named in every method with an
//     8000 x 6000 picture, in megabytes and in picture-sized blocks (one block: 137 MB);
//  3. the pictures scripts/bench runs the real .scr with, to read its CPU share.
// Usage: saver_tick_bench ticks TICKS | memory SCR [OTHER_SCR] | picture W H PATH
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "saver/dissolve.h"
#include "saver/view_geometry.h"
#include "win32/picture_drawing.h"
#include "win32/screensaver_host.h"
#include "tests/support/settings_section.h"

namespace {

using mirvak::testing::kSettingsSection;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const char* const kMethodNames[] = {"fit", "centred", "tiled", "grid", "moving", "random"};

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void Paint(mirvak::DibImage& image) {
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.Bits() + static_cast<size_t>(y) * image.Stride();
    for (int x = 0; x < 3 * image.Width(); ++x) row[x] = static_cast<uint8_t>((x * 7) ^ (y * 13) ^ (x / 31 * y / 17));
  }
}

void Setting(const char* key, const char* value) {
  WritePrivateProfileStringA(kSettingsSection, key, value, "MirvakSr.ini");
}

void PumpAll() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Milliseconds per in-place filter step of the picture, restored every 20 steps.
double TimeFilter(const mirvak::DibImage& picture, int ticks) {
  mirvak::DibImage working;
  working.CopyFrom(picture);
  const double start = Now();
  for (int i = 0; i < ticks; ++i) {
    if (i % 20 == 19) working.CopyFrom(picture);
    mirvak::DissolveStep(working);
  }
  return (Now() - start) / ticks;
}

// Milliseconds per tick of the saver window itself, over ticks timer-1 ticks with a
// restore every 20.
double TimeSaverTicks(int view_mode, int ticks) {
  Setting("ViewMode", std::to_string(view_mode).c_str());
  HWND window = CreateWindowExW(WS_EX_TOPMOST, L"MirvakTickBench", L"bench", WS_POPUP | WS_VISIBLE, 0, 0,
                                kWidth, kHeight, nullptr, nullptr, hMainInstance, nullptr);
  if (window == nullptr) return -1;
  KillTimer(window, 1);
  KillTimer(window, 2);
  SendMessageW(window, WM_TIMER, 1, 0);  // warm-up
  const double start = Now();
  for (int i = 0; i < ticks; ++i) {
    SendMessageW(window, WM_TIMER, i % 20 == 19 ? 2 : 1, 0);
    GdiFlush();
  }
  const double elapsed = Now() - start;
  DestroyWindow(window);
  PumpAll();
  return elapsed / ticks;
}

// The tiles as GDI drew them before: a compatible bitmap of the whole picture, made,
// drawn and copied into every cell on every tick.
void WholePictureTiles(HDC dc, const mirvak::DibImage& image, bool checkerboard) {
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    mirvak::StretchPicture(memory, image, SRCCOPY, mirvak::DrawRect{0, 0, w, h});
    mirvak::ForEachTileCell(w, h, kWidth, kHeight, checkerboard,
                            [dc, memory, w, h](int32_t x, int32_t y) { BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY); });
    SelectObject(memory, previous);
  }
  if (memory != nullptr) DeleteDC(memory);
  if (bitmap != nullptr) DeleteObject(bitmap);
}

// Milliseconds per tick of the literal GDI route: the same draw, step and restore
// sequence, every method drawn by GDI straight from the 24-bit picture.
double TimeGdiTicks(const mirvak::DibImage& picture, int view_mode, int ticks) {
  HWND window = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, hMainInstance, nullptr);
  if (window == nullptr) return -1;
  PumpAll();
  mirvak::DibImage working;
  working.CopyFrom(picture);
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  mirvak::Motion motion;
  motion.x = mirvak::RandomStart(12345, kWidth - w);
  motion.y = mirvak::RandomStart(23456, kHeight - h);
  double start = 0;
  for (int i = -1; i < ticks; ++i) {
    if (i == 0) start = Now();
    HDC dc = GetDC(window);
    switch (view_mode) {
      case 0:
        mirvak::StretchPicture(dc, working, SRCCOPY, mirvak::FitRectangle(w, h, kWidth, kHeight));
        break;
      case 1:
        mirvak::StretchPicture(dc, working, SRCCOPY, mirvak::CentredRectangle(w, h, kWidth, kHeight));
        break;
      case 2:
      case 3:
        WholePictureTiles(dc, working, view_mode == 3);
        break;
      default:
        mirvak::NextBouncePosition(motion, w, h, kWidth, kHeight);
        mirvak::StretchPicture(dc, working, SRCCOPY, mirvak::DrawRect{motion.x, motion.y, w, h});
        break;
    }
    if (i % 20 == 19) {
      working.CopyFrom(picture);
    } else {
      mirvak::DissolveStep(working);
    }
    ReleaseDC(window, dc);
    GdiFlush();
  }
  const double elapsed = Now() - start;
  DestroyWindow(window);
  PumpAll();
  return elapsed / ticks;
}

void TimeTicks(int picture_width, int picture_height, int ticks) {
  mirvak::DibImage picture;
  if (picture.Create(picture_width, picture_height, mirvak::kPixelColour) == 0) return;
  Paint(picture);
  const char* path = "tick_bench.bmp";
  mirvak::SaveBmp(picture.Block(), picture.BlockSize(), path);
  Setting("FilePath", path);
  Setting("TimeOut", "0");
  Setting("BltMode", "0");
  const double filter_ms = TimeFilter(picture, ticks);
  std::printf("\n%d x %d picture on a %d x %d screen: filter step alone %.2f ms\n", picture_width, picture_height,
              kWidth, kHeight, filter_ms);
  std::printf("%-8s %12s %10s %14s %10s\n", "method", "GDI ms", "x filter", "composed ms", "x filter");
  for (int mode = 0; mode <= 4; ++mode) {
    const double gdi_ms = TimeGdiTicks(picture, mode, ticks);
    const double composed_ms = TimeSaverTicks(mode, ticks);
    std::printf("%-8s %12.2f %9.2fx %14.2f %9.2fx\n", kMethodNames[mode], gdi_ms, gdi_ms / filter_ms, composed_ms,
                composed_ms / filter_ms);
  }
  DeleteFileA(path);

  // Where a composed tick goes, besides the filter step: composing the fitted picture,
  // and handing a whole frame to the screen.
  HWND window = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, hMainInstance, nullptr);
  if (window == nullptr) return;
  PumpAll();
  HDC dc = GetDC(window);
  mirvak::ScreenFrame frame;
  if (mirvak::CreateScreenFrame(frame, dc, kWidth, kHeight)) {
    const mirvak::DrawRect fit = mirvak::FitRectangle(picture_width, picture_height, kWidth, kHeight);
    double start = Now();
    for (int i = 0; i < ticks; ++i) mirvak::ComposeStretched(frame.frame, picture, mirvak::ColourTransfer::kAsIs, fit);
    const double compose_ms = (Now() - start) / ticks;
    start = Now();
    for (int i = 0; i < ticks; ++i) {
      mirvak::PresentScreenFrame(dc, frame, mirvak::DrawRect{0, 0, kWidth, kHeight});
      GdiFlush();
    }
    const double present_ms = (Now() - start) / ticks;
    std::printf("composing the fitted picture %.2f ms, handing the whole frame over %.2f ms\n", compose_ms, present_ms);
    mirvak::DestroyScreenFrame(frame);
  }
  ReleaseDC(window, dc);
  DestroyWindow(window);
  PumpAll();
}

// Starts scr with the arguments and waits until it shows its window (the saver's, or
// the dialog); false when it does not.
bool StartAndWait(const std::string& scr, const char* arguments, bool dialog, PROCESS_INFORMATION& info) {
  std::string line = "\"" + scr + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return false;
  for (int i = 0; i < 400; ++i) {
    const HWND window = dialog ? FindWindowW(L"#32770", nullptr) : FindWindowW(L"WindowsScreenSaverClass", nullptr);
    if (window != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      if (owner == info.dwProcessId) return true;
    }
    Sleep(25);
  }
  return false;
}

void Stop(PROCESS_INFORMATION& info) {
  TerminateProcess(info.hProcess, 0);
  WaitForSingleObject(info.hProcess, 5000);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  Sleep(300);
}

// Peak private bytes, in megabytes, of the saver running for 3 s (restores included).
double PeakMegabytes(const std::string& scr) {
  PROCESS_INFORMATION info{};
  if (!StartAndWait(scr, "/s", false, info)) return -1;
  Sleep(3000);
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  const bool read = GetProcessMemoryInfo(info.hProcess, &counters, sizeof counters) != 0;
  Stop(info);
  return read ? static_cast<double>(counters.PeakPagefileUsage) / (1024.0 * 1024.0) : -1;
}

void WritePicture(int width, int height, const char* path) {
  mirvak::DibImage picture;
  if (picture.Create(width, height, mirvak::kPixelColour) == 0) return;
  Paint(picture);
  mirvak::SaveBmp(picture.Block(), picture.BlockSize(), path);
}

void MeasureMemory(const std::vector<std::string>& scrs) {
  const char* path = "memory_bench.bmp";
  char full[MAX_PATH];
  GetFullPathNameA(path, MAX_PATH, full, nullptr);
  WritePicture(8000, 6000, path);
  Setting("FilePath", full);
  Setting("TimeOut", "1000");
  Setting("BltMode", "0");
  const double block_mb = 8000.0 * 6000.0 * 3.0 / (1024.0 * 1024.0);
  std::printf("\npeak private memory of the .scr, 8000 x 6000 picture (one picture block %.0f MB): MB (blocks)\n",
              block_mb);
  std::printf("%-8s", "method");
  for (size_t i = 0; i < scrs.size(); ++i) std::printf(" %14s", i == 0 ? "this .scr" : "other .scr");
  std::printf("\n");
  for (int mode = 0; mode <= 5; ++mode) {
    Setting("ViewMode", std::to_string(mode).c_str());
    std::printf("%-8s", kMethodNames[mode]);
    for (const std::string& scr : scrs) {
      const double peak = PeakMegabytes(scr);
      std::printf(" %8.0f (%.1f)", peak, peak / block_mb);
    }
    std::printf("\n");
  }
  DeleteFileA(path);
}

}  // namespace

// saver_tick_bench ticks TICKS | memory SCR [OTHER_SCR] | picture WIDTH HEIGHT PATH
int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "ticks";
  hMainInstance = GetModuleHandleW(nullptr);
  if (what == "picture" && argc > 4) {
    WritePicture(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    return 0;
  }
  if (what == "memory") {
    MeasureMemory(std::vector<std::string>(argv + 2, argv + argc));
    return 0;
  }
  const int ticks = argc > 2 ? std::atoi(argv[2]) : 40;
  if (GetSystemMetrics(SM_CXSCREEN) < kWidth || GetSystemMetrics(SM_CYSCREEN) < kHeight) {
    std::printf("saver_tick_bench: the display must be at least %d x %d\n", kWidth, kHeight);
    return 1;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = ScreenSaverProc;
  wc.hInstance = hMainInstance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"MirvakTickBench";
  RegisterClassW(&wc);
  TimeTicks(kWidth, kHeight, ticks);
  TimeTicks(4000, 3000, ticks / 2 > 0 ? ticks / 2 : 1);
  return 0;
}
