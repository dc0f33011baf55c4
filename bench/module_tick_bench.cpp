// Times the XScreenSaver module's tick on an X display of at least 1920 x 1080 (Xvfb in
// scripts/bench): the frame composed, one dissolve step, and the frame put on a
// 1920 x 1080 window (MIT-SHM, composed in place), in each display method, beside the
// dissolve step alone on the same picture; for a 1920 x 1080 and a 4000 x 3000 picture.
// The plain XPutImage route is timed once beside it.
// Usage: module_tick_bench [TICKS]
#include <X11/Xlib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/dib_image.h"
#include "saver/dissolve.h"
#include "saver/saver_animation.h"
#include "x11/module_animation.h"
#include "x11/x11_errors.h"
#include "x11/x11_presenter.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void Paint(mirvak::DibImage& image) {
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.Bits() + static_cast<size_t>(y) * image.Stride();
    for (int x = 0; x < 3 * image.Width(); ++x) {
      row[x] = static_cast<uint8_t>((x * 7) ^ (y * 13) ^ (x / 31 * y / 17));
    }
  }
}

// Milliseconds per dissolve step alone, with a restore every 20 steps as in the ticks.
double TimeFilter(const mirvak::DibImage& picture, int ticks) {
  mirvak::DibImage working;
  working.CopyFrom(picture);
  const double start = NowMs();
  for (int i = 0; i < ticks; ++i) {
    if (i % 20 == 19) {
      working.CopyFrom(picture);
    } else {
      mirvak::DissolveStep(working);
    }
  }
  return (NowMs() - start) / ticks;
}

struct TickTimes {
  double tick_ms = -1;     // compose + dissolve (or restore every 20th) + put
  double compose_ms = -1;  // composing the frame alone
  double put_ms = -1;      // putting an unchanged frame alone
  bool shared = false;     // the MIT-SHM route
};

// Milliseconds per module tick, and per compose and per put on their own.
TickTimes TimeTicks(Display* display, Window window, const mirvak::DibImage& picture, int view_mode,
                    int allow_shared_memory, int ticks) {
  TickTimes times;
  mirvak::X11Presenter presenter;
  std::string reason;
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  if (presenter.Open(display, window, attributes.visual, attributes.depth, allow_shared_memory,
                     &reason) != 0 ||
      presenter.Resize(kWidth, kHeight) != 0) {
    std::fprintf(stderr, "module_tick_bench: %s\n", reason.c_str());
    return times;
  }
  times.shared = presenter.Route() == mirvak::PresentRoute::kSharedMemory;
  mirvak::DibImage copy;
  copy.CopyFrom(picture);
  mirvak::ModuleAnimation animation;
  animation.Start({view_mode, 0, 1000}, copy, presenter.Frame());
  animation.DissolveTick();  // warm-up
  presenter.Present();
  const double start = NowMs();
  for (int i = 0; i < ticks; ++i) {
    if (i % 20 == 19) {
      animation.RestoreTick();
    } else {
      animation.DissolveTick();
    }
    presenter.Present();
  }
  times.tick_ms = (NowMs() - start) / ticks;
  // The two halves on their own: the put of an unchanged frame, and the composing.
  const double put_start = NowMs();
  for (int i = 0; i < ticks; ++i) presenter.Present();
  times.put_ms = (NowMs() - put_start) / ticks;
  mirvak::DibImage still;
  still.CopyFrom(picture);
  mirvak::SaverAnimation composing;
  mirvak::StartSaverAnimation(composing, mirvak::ModuleSaverSettings({view_mode, 0, 1000}), still, kWidth,
                              kHeight, mirvak::LibraryRandom());
  const double compose_start = NowMs();
  for (int i = 0; i < ticks; ++i) mirvak::ComposeSaverFrame(composing, presenter.Frame());
  times.compose_ms = (NowMs() - compose_start) / ticks;
  return times;
}

void PrintTicks(const char* name, const TickTimes& t, double filter_ms) {
  std::printf("tick, %-22s %8.2f ms  %5.2fx the step  (compose alone %5.2f ms, put alone %5.2f ms)\n",
              name, t.tick_ms, t.tick_ms / filter_ms, t.compose_ms, t.put_ms);
}

}  // namespace

int main(int argc, char** argv) {
  const int ticks = argc > 1 ? std::atoi(argv[1]) : 40;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::printf("module_tick_bench: no X display\n");
    return 1;
  }
  mirvak::InstallX11ErrorHandlers();
  const int screen = DefaultScreen(display);
  if (DisplayWidth(display, screen) < kWidth || DisplayHeight(display, screen) < kHeight) {
    std::printf("module_tick_bench: the display must be at least %d x %d\n", kWidth, kHeight);
    return 1;
  }
  XSetWindowAttributes set{};
  set.override_redirect = True;
  set.background_pixel = BlackPixel(display, screen);
  const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel, &set);
  XMapRaised(display, window);
  XSync(display, False);

  const char* names[] = {"fit", "centred", "tiled", "grid", "moving"};
  const struct { int w, h; int ticks; } pictures[] = {{1920, 1080, ticks}, {4000, 3000, ticks / 2 > 0 ? ticks / 2 : 1}};
  for (const auto& p : pictures) {
    mirvak::DibImage picture;
    if (picture.Create(p.w, p.h, mirvak::kPixelColour) == 0) continue;
    Paint(picture);
    const double filter_ms = TimeFilter(picture, p.ticks);
    std::printf("\n%dx%d picture on a %dx%d window\n", p.w, p.h, kWidth, kHeight);
    std::printf("%-28s %8.2f ms\n", "dissolve step alone", filter_ms);
    for (int view = 0; view < 5; ++view) {
      const TickTimes t = TimeTicks(display, window, picture, view, 1, p.ticks);
      PrintTicks((std::string(names[view]) + (t.shared ? ", MIT-SHM" : ", XPutImage")).c_str(), t, filter_ms);
    }
    PrintTicks("tiled, XPutImage", TimeTicks(display, window, picture, 2, 0, p.ticks), filter_ms);
  }
  XCloseDisplay(display);
  return 0;
}
