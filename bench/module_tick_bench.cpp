// Times the XScreenSaver module's tick on an X display of at least 1920 x 1080 (Xvfb in
// scripts/bench) as the module runs it (RunDissolveTick: the next of two segments made
// ready, the frame composed into it, the MIT-SHM put sent, one dissolve step while the
// server copies), in each display method on a 1920 x 1080 window, beside the dissolve
// step alone on the same picture and the reference tick (compose, step, put and wait),
// in interleaved rounds, for a 1920 x 1080 and a 4000 x 3000 picture; and the tick's
// parts with a clock read between them, and composing alone. The plain XPutImage route
// is timed once beside.
// Usage: module_tick_bench [TICKS [ROUNDS]]
#include <X11/Xlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "saver/dissolve.h"
#include "saver/saver_animation.h"
#include "saver/saver.h"
#include "x11/module_tick.h"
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
double TimeFilter(mirvak::DibImage& working, const mirvak::DibImage& picture, int ticks) {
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

// Milliseconds per tick as the module runs them: RunDissolveTick, and every 20th tick
// RunRestoreTick; or the reference tick (compose, step, put and wait).
double TimeModuleTicks(mirvak::Saver& animation, mirvak::X11Presenter& presenter, int reference,
                       int ticks) {
  const double start = NowMs();
  for (int i = 0; i < ticks; ++i) {
    if (i % 20 == 19) {
      mirvak::RunModuleEvent(animation, presenter, mirvak::SaverEvent::kRestore);
    } else if (reference != 0) {
      mirvak::RunDissolveEventReference(animation, presenter);
    } else {
      mirvak::RunModuleEvent(animation, presenter, mirvak::SaverEvent::kDissolve);
    }
  }
  presenter.AwaitPuts();  // the last puts are part of the last ticks
  return (NowMs() - start) / ticks;
}

// The parts of the module's dissolve tick, in milliseconds per tick: RunDissolveTick's
// calls with a clock read between them; with stream 0, the frame composed through the
// caches instead, to show what streaming it saves.
struct TickParts {
  double wait_ms = 0;     // BeginFrame: the server still reading the next frame, and the copy of the last changes
  double compose_ms = 0;  // ComposeFrame
  double put_ms = 0;      // Present: sending the put
  double step_ms = 0;     // DissolveStep, while the server copies the frame
};

TickParts TimeTickParts(mirvak::Saver& animation, mirvak::X11Presenter& presenter, int stream,
                        int ticks) {
  TickParts parts;
  for (int i = 0; i < ticks; ++i) {
    const double t0 = NowMs();
    presenter.BeginFrame(animation.NextCover());
    animation.UseFrame(presenter.Frame());
    animation.StreamFrame(stream != 0 && presenter.ServerReadsFrame());
    const double t1 = NowMs();
    animation.Run(mirvak::SaverEvent::kDissolve);
    presenter.FrameWritten(animation.HandoverArea());
    const double t2 = NowMs();
    presenter.Present();
    const double t3 = NowMs();
    animation.FinishStep();
    const double t4 = NowMs();
    parts.wait_ms += t1 - t0;
    parts.compose_ms += t2 - t1;
    parts.put_ms += t3 - t2;
    parts.step_ms += t4 - t3;
  }
  presenter.AwaitPuts();
  parts.wait_ms /= ticks;
  parts.compose_ms /= ticks;
  parts.put_ms /= ticks;
  parts.step_ms /= ticks;
  return parts;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TickTimes {
  double filter_ms = -1;     // the dissolve step alone (median of the rounds)
  double tick_ratio = -1;    // the module's tick / the step alone, median of the rounds
  double reference_ratio = -1;  // the reference tick / the step alone
  double tick_ms = -1;
  double reference_ms = -1;
  double put_and_wait_ms = -1;  // an unchanged frame put and waited for
  double compose_alone_ms = -1;  // composing into the frames in turn, without steps or puts
  TickParts parts;              // medians of the rounds
  TickParts cached_parts;       // the same with the frame composed through the caches
  bool shared = false;          // the MIT-SHM route
  int images = 0;               // the segments or images the frames take turns in
};

// The step alone, the module's tick and the reference tick in interleaved rounds, each
// ratio taken within its round; the medians over the rounds.
TickTimes TimeTicks(Display* display, Window window, const mirvak::DibImage& picture, int view_mode,
                    int allow_shared_memory, int ticks, int rounds) {
  TickTimes times;
  mirvak::X11Presenter presenter;
  std::string reason;
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  if (!presenter.Open(display, window, attributes.visual, attributes.depth, allow_shared_memory != 0, &reason) ||
      !presenter.Resize(kWidth, kHeight)) {
    std::fprintf(stderr, "module_tick_bench: %s\n", reason.c_str());
    return times;
  }
  times.shared = presenter.Route() == mirvak::PresentRoute::kSharedMemory;
  times.images = presenter.ImageCount();
  mirvak::DibImage copy;
  const mirvak::SaverOptions options{view_mode, false, 1000};
  const mirvak::DrawRect whole{0, 0, kWidth, kHeight};
  mirvak::SaverRandom random(1);
  mirvak::Saver animation(options, random.Source());
  copy.CopyFrom(picture);
  animation.OpenPicture(copy);
  animation.Place(presenter.Frame(), whole);
  mirvak::Saver reference(options, random.Source());
  copy.CopyFrom(picture);
  reference.OpenPicture(copy);
  reference.Place(presenter.Frame(), whole);
  mirvak::DibImage working;
  working.CopyFrom(picture);
  TimeModuleTicks(animation, presenter, 0, 2);  // warm-up
  TimeModuleTicks(reference, presenter, 1, 2);
  std::vector<double> filter, tick, tick_ratio, reference_tick, reference_ratio, wait, compose, put, step;
  std::vector<double> cached_wait, cached_compose, cached_put, cached_step;
  for (int round = 0; round < rounds; ++round) {
    const double f = TimeFilter(working, picture, ticks);
    const double t = TimeModuleTicks(animation, presenter, 0, ticks);
    const double r = TimeModuleTicks(reference, presenter, 1, ticks);
    const TickParts p = TimeTickParts(animation, presenter, 1, ticks);
    const TickParts c = TimeTickParts(animation, presenter, 0, ticks);
    cached_wait.push_back(c.wait_ms);
    cached_compose.push_back(c.compose_ms);
    cached_put.push_back(c.put_ms);
    cached_step.push_back(c.step_ms);
    filter.push_back(f);
    tick.push_back(t);
    tick_ratio.push_back(t / f);
    reference_tick.push_back(r);
    reference_ratio.push_back(r / f);
    wait.push_back(p.wait_ms);
    compose.push_back(p.compose_ms);
    put.push_back(p.put_ms);
    step.push_back(p.step_ms);
  }
  times.filter_ms = Median(filter);
  times.tick_ms = Median(tick);
  times.tick_ratio = Median(tick_ratio);
  times.reference_ms = Median(reference_tick);
  times.reference_ratio = Median(reference_ratio);
  times.parts = TickParts{Median(wait), Median(compose), Median(put), Median(step)};
  times.cached_parts = TickParts{Median(cached_wait), Median(cached_compose), Median(cached_put), Median(cached_step)};
  const double compose_start = NowMs();
  for (int i = 0; i < ticks; ++i) {
    presenter.BeginFrame(animation.NextCover());
    animation.UseFrame(presenter.Frame());
    animation.StreamFrame(presenter.ServerReadsFrame());
    animation.Redraw();
    presenter.FrameWritten(animation.HandoverArea());
  }
  times.compose_alone_ms = (NowMs() - compose_start) / ticks;
  const double put_start = NowMs();
  for (int i = 0; i < ticks; ++i) presenter.PresentAndWait();
  times.put_and_wait_ms = (NowMs() - put_start) / ticks;
  // The puts' completion events, which the module's loop reads and drops.
  XSync(display, True);
  return times;
}

void PrintTicks(const char* name, const TickTimes& t) {
  const auto parts = [](const TickParts& p) {
    char text[128];
    std::snprintf(text, sizeof text, "wait %4.2f, compose %4.2f, put %4.2f, step %5.2f", p.wait_ms, p.compose_ms,
                  p.put_ms, p.step_ms);
    return std::string(text);
  };
  std::printf("tick, %-20s %6.2f ms %5.2fx the step (%5.2f ms) | reference tick %6.2f ms %5.2fx | "
              "compose alone %4.2f ms, put and wait alone %4.2f ms\n",
              name, t.tick_ms, t.tick_ratio, t.filter_ms, t.reference_ms, t.reference_ratio, t.compose_alone_ms,
              t.put_and_wait_ms);
  std::printf("    in the tick, ms: %s | composed through the caches: %s\n", parts(t.parts).c_str(),
              parts(t.cached_parts).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int ticks = argc > 1 ? std::atoi(argv[1]) : 40;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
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
    std::printf("\n%dx%d picture on a %dx%d window, medians of %d rounds of %d ticks\n", p.w, p.h, kWidth,
                kHeight, rounds, p.ticks);
    for (int view = 0; view < 5; ++view) {
      const TickTimes t = TimeTicks(display, window, picture, view, 1, p.ticks, rounds);
      PrintTicks((std::string(names[view]) + (t.shared ? ", MIT-SHM x" : ", XPutImage x") + std::to_string(t.images)).c_str(), t);
    }
    PrintTicks("tiled, XPutImage", TimeTicks(display, window, picture, 2, 0, p.ticks, rounds));
  }
  XCloseDisplay(display);
  return 0;
}
