// Times the saver window's tick under Wine: a full-screen window of 1920 x 1080, a
// 1920 x 1080 24-bit picture, each display method; draw + filter per tick beside the
// filter step alone, so the cost of the platform's drawing shows.
// Usage: saver_tick_bench [TICKS]  (needs a display of at least 1920 x 1080)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "filters/edge_filter.h"
#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "saver/screensaver_host.h"


namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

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
  WritePrivateProfileStringA("Screen Saver.MIRVAK Screen Saver", key, value, "MirvakSr.ini");
}

// Milliseconds per tick, over ticks timer-1 ticks with a restore every 20.
double TimeTicks(const char* view_mode, int ticks) {
  Setting("ViewMode", view_mode);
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
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  return elapsed / ticks;
}

}  // namespace

int main(int argc, char** argv) {
  const int ticks = argc > 1 ? std::atoi(argv[1]) : 40;
  hMainInstance = GetModuleHandleW(nullptr);
  if (GetSystemMetrics(SM_CXSCREEN) < kWidth || GetSystemMetrics(SM_CYSCREEN) < kHeight) {
    std::printf("saver_tick_bench: the display must be at least %d x %d\n", kWidth, kHeight);
    return 1;
  }
  mirvak::DibImage picture;
  picture.Create(kWidth, kHeight, mirvak::kPixelColour);
  Paint(picture);
  const char* path = "tick_bench.bmp";
  mirvak::SaveBmp(picture.Block(), picture.BlockSize(), path);
  Setting("FilePath", path);
  Setting("TimeOut", "0");
  Setting("BltMode", "0");

  WNDCLASSW wc{};
  wc.lpfnWndProc = ScreenSaverProc;
  wc.hInstance = hMainInstance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"MirvakTickBench";
  RegisterClassW(&wc);

  // The filter step alone, on the same picture, in place.
  mirvak::DibImage working;
  working.CopyFrom(picture);
  const double filter_start = Now();
  for (int i = 0; i < ticks; ++i) {
    if (i % 20 == 19) working.CopyFrom(picture);
    mirvak::RunEdgeFilterTimed(working, 0, 1, 0.23);
  }
  const double filter_ms = (Now() - filter_start) / ticks;
  std::printf("%-28s %8.2f ms\n", "filter step alone", filter_ms);

  const struct { const char* mode; const char* name; } modes[] = {
      {"0", "fit"}, {"1", "centred"}, {"2", "tiled"}, {"3", "grid"}, {"4", "moving"}};
  for (const auto& m : modes) {
    const double tick_ms = TimeTicks(m.mode, ticks);
    std::printf("tick, %-22s %8.2f ms  (draw %6.2f ms, %.2fx the filter alone)\n", m.name, tick_ms,
                tick_ms - filter_ms, tick_ms / filter_ms);
  }
  DeleteFileA(path);
  return 0;
}
