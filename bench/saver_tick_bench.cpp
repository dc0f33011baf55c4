// Times the saver window's tick under Wine: a full-screen window of 1920 x 1080, a
// 1920 x 1080 24-bit picture, each display method; draw + filter per tick beside the
// filter step alone, so the cost of the platform's drawing shows. Then the cost of
// drawing a picture shrunk in each stretch mode (the default, COLORONCOLOR, HALFTONE):
// 1920 x 1080 and 3840 x 2160 pictures into the dialog's preview frame and onto the
// screen, beside the 4K picture's whole fit-mode tick.
// Usage: saver_tick_bench [TICKS]  (needs a display of at least 1920 x 1080)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "filters/edge_filter.h"
#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "win32/screensaver_host.h"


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

// Milliseconds per StretchDIBits of the whole picture to a to_width x to_height
// rectangle of the window, in the given stretch mode (0: the context's default).
double TimeShrink(HWND window, const mirvak::DibImage& picture, int mode, int to_width, int to_height, int draws) {
  HDC dc = GetDC(window);
  if (mode != 0) {
    SetStretchBltMode(dc, mode);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  }
  const double start = Now();
  for (int i = 0; i < draws; ++i) {
    StretchDIBits(dc, 0, 0, to_width, to_height, 0, 0, picture.Width(), picture.Height(), picture.Bits(),
                  reinterpret_cast<const BITMAPINFO*>(picture.Header()), DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
  }
  const double elapsed = Now() - start;
  ReleaseDC(window, dc);
  return elapsed / draws;
}

void TimeStretchModes(int draws) {
  HWND window = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, hMainInstance, nullptr);
  if (window == nullptr) return;
  std::printf("\nshrunk drawing, ms per draw  %12s %12s %12s  (HALFTONE / COLORONCOLOR)\n", "default",
              "COLORONCOLOR", "HALFTONE");
  const struct { int w, h, to_w, to_h; const char* name; } cases[] = {
      {1920, 1080, 108, 60, "1920x1080 -> frame 108x60"},
      {1920, 1080, 1280, 720, "1920x1080 -> 1280x720"},
      {3840, 2160, 108, 60, "3840x2160 -> frame 108x60"},
      {3840, 2160, 1920, 1080, "3840x2160 -> 1920x1080"},
  };
  for (const auto& c : cases) {
    mirvak::DibImage picture;
    if (picture.Create(c.w, c.h, mirvak::kPixelColour) == 0) continue;
    Paint(picture);
    const double plain = TimeShrink(window, picture, 0, c.to_w, c.to_h, draws);
    const double colour = TimeShrink(window, picture, COLORONCOLOR, c.to_w, c.to_h, draws);
    const double halftone = TimeShrink(window, picture, HALFTONE, c.to_w, c.to_h, draws);
    std::printf("%-28s %12.2f %12.2f %12.2f  %.2fx\n", c.name, plain, colour, halftone, halftone / colour);
  }
  DestroyWindow(window);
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

  TimeStretchModes(ticks / 2 > 0 ? ticks / 2 : 1);
  // The whole fit-mode tick of a 4K picture on this screen, drawn shrunk (COLORONCOLOR).
  mirvak::DibImage large;
  if (large.Create(2 * kWidth, 2 * kHeight, mirvak::kPixelColour) > 0) {
    Paint(large);
    mirvak::SaveBmp(large.Block(), large.BlockSize(), path);
    const double tick_4k = TimeTicks("0", ticks / 4 > 0 ? ticks / 4 : 1);
    std::printf("tick, fit, 3840x2160 picture  %8.2f ms\n", tick_4k);
    DeleteFileA(path);
  }
  return 0;
}
