// Where the .scr's time goes in fit under Wine, on a 1920 x 1080 screen: the saver
// window's tick done as the .scr does it (the saver's dissolve composes the frame into
// the kept DIB section, the composed area is handed to the window, then the dissolve
// step), at the .scr's own pace (a 50-ms timer and a message loop), with the clock read
// between the parts. Each hand-over is run in turn, in interleaved blocks of ticks:
//   bitblt:    what the .scr does: GetDC, BitBlt from the DIB section's memory DC, ReleaseDC;
//   kept-dc:   the same BitBlt through a device context kept for the window's life;
//   setdibits: SetDIBitsToDevice from the DIB section's pixels, as from memory of our own;
//   24-bit:    SetDIBitsToDevice of the 24-bit working picture itself at its fitted place
//              (what a hand-over without the composed frame would cost; the compose still
//              runs, so its column is not saved by it);
//   none:      no hand-over at all (the screen stays black), for the parts' cost alone;
//   step-first: kept-dc, with the step left to the start of the next tick (Run takes a
//              pending step before it composes), so that the compose reads the picture
//              the step has just written; its compose column holds the step too.
// Per hand-over: the median and mean milliseconds per tick of the compose, the hand-over
// and the step, and the process's CPU per tick over its blocks (the parts plus the
// message loop, the timer and Wine's flush of the window to the X server).
// Usage: scr_split_bench PHOTO [TICKS_PER_BLOCK [BLOCKS]]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "saver/saver.h"
#include "saver/saver_random.h"
#include "win32/picture_drawing.h"

namespace {

using namespace mirvak;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const char* const kHandoverNames[] = {"bitblt", "kept-dc", "setdibits", "24-bit", "none", "step-first"};
constexpr int kHandovers = 6;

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

double CpuMilliseconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-4;
}

struct Parts {
  std::vector<double> compose, handover, step;
  double cpu_ms = 0;
  int ticks = 0;
};

struct Run {
  Saver* saver = nullptr;
  ScreenFrame* screen = nullptr;
  HWND window = nullptr;
  HDC kept = nullptr;
  int handover = 0;
  int ticks_left = 0;
  Parts* parts = nullptr;
};
Run run;

void Handover(HWND window, const DrawRect& area) {
  switch (run.handover) {
    case 0: {
      HDC dc = GetDC(window);
      PresentScreenFrame(dc, *run.screen, area);
      ReleaseDC(window, dc);
      break;
    }
    case 1:
    case 5:
      PresentScreenFrame(run.kept, *run.screen, area);
      break;
    case 2: {
      const int left = std::max(area.x, 0), top = std::max(area.y, 0);
      const int right = std::min(area.x + area.width, kWidth), bottom = std::min(area.y + area.height, kHeight);
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = kWidth;
      info.bmiHeader.biHeight = -(bottom - top);
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      HDC dc = GetDC(window);
      SetDIBitsToDevice(dc, left, top, right - left, bottom - top, left, 0, 0, bottom - top,
                        run.screen->frame.pixels + static_cast<ptrdiff_t>(top) * kWidth, &info, DIB_RGB_COLORS);
      ReleaseDC(window, dc);
      break;
    }
    case 3: {
      // The working picture itself, 24-bit and bottom-up, converted by Wine on the way.
      const DibImage& picture = run.saver->Animation().working_image;
      const DrawRect at = FitRectangle(picture.Width(), picture.Height(), kWidth, kHeight);
      HDC dc = GetDC(window);
      SetDIBitsToDevice(dc, at.x, at.y, static_cast<DWORD>(picture.Width()), static_cast<DWORD>(picture.Height()), 0,
                        0, 0, static_cast<UINT>(picture.Height()), picture.Bits(),
                        reinterpret_cast<const BITMAPINFO*>(picture.Header()), DIB_RGB_COLORS);
      ReleaseDC(window, dc);
      break;
    }
    default:
      break;
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && run.ticks_left > 0) {
    const double t0 = Now();
    run.saver->Run(SaverEvent::kDissolve);
    const double t1 = Now();
    Handover(window, run.saver->HandoverArea());
    const double t2 = Now();
    // step-first leaves the step to the next tick's Run, just before its compose.
    if (run.handover != 5) run.saver->FinishStep();
    const double t3 = Now();
    run.parts->compose.push_back(t1 - t0);
    run.parts->handover.push_back(t2 - t1);
    run.parts->step.push_back(t3 - t2);
    if (--run.ticks_left == 0) PostQuitMessage(0);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcW(window, message, wParam, lParam);
}

void RunBlock(int handover, int ticks, Parts& parts) {
  run.handover = handover;
  run.ticks_left = ticks;
  run.parts = &parts;
  const double cpu = CpuMilliseconds();
  SetTimer(run.window, 1, 50, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  KillTimer(run.window, 1);
  parts.cpu_ms += CpuMilliseconds() - cpu;
  parts.ticks += ticks;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}
double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scr_split_bench PHOTO [TICKS_PER_BLOCK [BLOCKS]]\n");
    return 2;
  }
  const int ticks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const int blocks = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"MirvakSplitBench";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                kHeight, nullptr, nullptr, wc.hInstance, nullptr);
  if (window == nullptr) return 1;
  SaverOptions options;
  options.view_mode = kViewFit;
  SaverRandom random(1);
  Saver saver(options, random.Source());
  saver.ExpectFrame(kWidth, kHeight);
  if (saver.Open(argv[1]) != SaverOpenResult::kOpened) {
    std::fprintf(stderr, "scr_split_bench: cannot open %s\n", argv[1]);
    return 1;
  }
  ScreenFrame screen;
  HDC dc = GetDC(window);
  CreateFrameAnywhere(screen, dc, kWidth, kHeight);
  ReleaseDC(window, dc);
  if (screen.frame.pixels == nullptr || !saver.Place(screen.frame, DrawRect{0, 0, kWidth, kHeight})) return 1;
  run.saver = &saver;
  run.screen = &screen;
  run.window = window;
  run.kept = GetDC(window);
  Parts warm;
  RunBlock(0, 10, warm);
  Parts parts[kHandovers];
  for (int block = 0; block < blocks; ++block) {
    for (int h = 0; h < kHandovers; ++h) RunBlock(h, ticks, parts[h]);
  }
  std::printf("%s in fit on %dx%d (working picture %dx%d), %d blocks of %d ticks per hand-over\n", argv[1], kWidth,
              kHeight, saver.Animation().working_image.Width(), saver.Animation().working_image.Height(), blocks,
              ticks);
  std::printf("  hand-over    compose ms        hand-over ms      step ms           process CPU\n");
  std::printf("               median   mean     median   mean     median   mean     ms per tick\n");
  for (int h = 0; h < kHandovers; ++h) {
    const Parts& p = parts[h];
    std::printf("  %-10s   %6.3f  %6.3f    %6.3f  %6.3f    %6.3f  %6.3f    %6.3f\n", kHandoverNames[h],
                Median(p.compose), Mean(p.compose), Median(p.handover), Mean(p.handover), Median(p.step),
                Mean(p.step), p.cpu_ms / p.ticks);
  }
  ReleaseDC(window, run.kept);
  DestroyScreenFrame(screen);
  DestroyWindow(window);
  return 0;
}
