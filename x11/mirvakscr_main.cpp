// mirvakscr: the XScreenSaver module. Events in (signals, the window's structure, keys
// in a window of its own), composed frames out, one every -delay (50 ms by default).
// A signal that ends it ends it by its own default action, at any moment
// (x11/module_signals.h), so the daemon sees a death by SIGTERM.
//
// For tests, two environment variables make a run deterministic:
//   MIRVAKSCR_TEST_TICKS=K  run K dissolve ticks at once, showing each frame, then
//                           stop the timers: the window keeps the K-th frame (the
//                           picture after K - 1 steps), and only a resize ticks again
//   MIRVAKSCR_TEST_RESTORE_EVERY=N
//                           among those K ticks, every N-th is a restore tick
//   MIRVAKSCR_TEST_SEED=N   seed of the random start position, the display methods and
//                           a folder's order (else the process's own: the time in
//                           nanoseconds mixed with its id)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "saver/saver.h"
#include "saver/saver_random.h"
#include "x11/fps_overlay.h"
#include "x11/image_preferences.h"
#include "x11/message_text.h"
#include "x11/module_options.h"
#include "x11/module_picture.h"
#include "x11/module_signals.h"
#include "x11/module_tick.h"
#include "x11/module_trace.h"
#include "x11/x11_errors.h"
#include "x11/x11_presenter.h"

namespace mirvak {
namespace {

constexpr int kUsageExitCode = 64;  // EX_USAGE
// How often a message is drawn again, in case the window was cleared under it.
constexpr int64_t kMessageIntervalMsec = 1000;
constexpr int kOwnWindowWidth = 800;
constexpr int kOwnWindowHeight = 600;

int64_t NowMsec() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t NowUsec() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// An unsigned decimal environment value, or fallback when unset or not a number.
uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return *end == '\0' ? value : fallback;
}

struct ModuleWindow {
  Window window = 0;
  int32_t own = 0;
  Atom delete_atom = None;
  int width = 0;
  int height = 0;
  Visual* visual = nullptr;
  int depth = 0;
};

// Finds or makes the window. Returns 0, or 1 when it is gone (message on stderr).
int32_t SetUpWindow(Display* display, const WindowChoice& choice, ModuleWindow* w) {
  const int screen = DefaultScreen(display);
  switch (choice.source) {
    case WindowSource::kGivenWindow:
    case WindowSource::kDaemonWindow:
      w->window = static_cast<Window>(choice.window);
      break;
    case WindowSource::kRootWindow:
      w->window = RootWindow(display, screen);
      break;
    case WindowSource::kOwnWindow: {
      w->window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kOwnWindowWidth,
                                      kOwnWindowHeight, 0, BlackPixel(display, screen),
                                      BlackPixel(display, screen));
      w->own = 1;
      XStoreName(display, w->window, "MirvakScr");
      XClassHint hint{const_cast<char*>("mirvakscr"), const_cast<char*>("MirvakScr")};
      XSetClassHint(display, w->window, &hint);
      w->delete_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);
      XSetWMProtocols(display, w->window, &w->delete_atom, 1);
      break;
    }
  }
  // Only the structure of a window someone else made: its keys and buttons are theirs.
  long events = StructureNotifyMask | ExposureMask;
  if (w->own != 0) events |= KeyPressMask;
  XSelectInput(display, w->window, events);
  XWindowAttributes attributes{};
  const Status got = XGetWindowAttributes(display, w->window, &attributes);
  XSync(display, False);
  if (got == 0 || X11Errors().window_gone != 0) {
    std::fprintf(stderr, "mirvakscr: window 0x%lx does not exist\n", w->window);
    return 1;
  }
  w->width = attributes.width;
  w->height = attributes.height;
  w->visual = attributes.visual;
  w->depth = attributes.depth;
  if (w->own != 0) XMapRaised(display, w->window);
  return 0;
}

// What the loop is showing: the saver, or a message in its place.
struct ModuleRun {
  ModuleRun(const SaverOptions& options, uint32_t seed) : random(seed), saver(options, random.Source()) {}
  Display* display = nullptr;
  ModuleWindow window;
  X11Presenter presenter;
  MessageText message_text;
  SaverRandom random;
  Saver saver;
  bool animating = false;
  std::string message;  // shown when not animating
  int64_t next_message = 0;
  bool show_fps = false;  // -fps
  FpsOverlay fps_overlay;
  bool ticking = true;
  bool quit = false;
  // With no -file: the user's image preferences' folder (empty when they give none),
  // the picture helper asked about it, and when to ask again after a failed answer.
  std::string preferred_folder;
  bool grab_desktop = false;
  std::string helper_program;
  PictureHelperRun helper;
  int64_t ask_again_at = 0;
};

void Present(ModuleRun& run) { run.presenter.Present(); }

void OnResize(ModuleRun& run, int width, int height) {
  if (width == run.window.width && height == run.window.height) return;
  run.window.width = width;
  run.window.height = height;
  if (!run.animating) {
    run.next_message = 0;  // drawn again at once at the new size
    return;
  }
  if (!run.presenter.Resize(width, height)) {
    run.animating = false;
    run.message = "not enough memory for a frame of " + std::to_string(width) + " x " +
                  std::to_string(height);
    return;
  }
  run.saver.Place(run.presenter.Frame(), DrawRect{0, 0, width, height});
  // The new size is drawn at once rather than on the next tick, which comes one
  // interval later.
  RunModuleEvent(run.saver, run.presenter, SaverEvent::kDissolve);
  run.saver.DelayDissolve(NowMsec());
}

void HandleEvent(ModuleRun& run, const XEvent& event) {
  switch (event.type) {
    case DestroyNotify:
      if (event.xdestroywindow.window == run.window.window) run.quit = true;
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == run.window.window) {
        OnResize(run, event.xconfigure.width, event.xconfigure.height);
      }
      break;
    case Expose:
      if (event.xexpose.count != 0) break;
      if (!run.animating) {
        run.next_message = 0;
      } else {
        Present(run);  // the frame as it stands, so a stopped animation shows too
      }
      break;
    case KeyPress: {
      if (run.window.own == 0) break;
      XKeyEvent key = event.xkey;
      const KeySym symbol = XLookupKeysym(&key, 0);
      if (symbol == XK_q || symbol == XK_Q || symbol == XK_Escape) run.quit = true;
      break;
    }
    case ClientMessage:
      if (run.window.own != 0 &&
          static_cast<Atom>(event.xclient.data.l[0]) == run.window.delete_atom) {
        run.quit = true;
      }
      break;
    default:
      break;
  }
}

// Runs what is due at now: the saver's events, or the message drawn again.
void RunDueTicks(ModuleRun& run, int64_t now) {
  if (run.animating && run.ticking) {
    const int64_t work_start = run.show_fps ? NowUsec() : 0;
    if (RunDueEvents(run.saver, run.presenter, now) != 0 && run.show_fps) {
      const int64_t work_end = NowUsec();
      run.fps_overlay.FramePut(work_end, work_end - work_start, run.window.height);
    }
  }
  if (!run.animating && now >= run.next_message) {
    run.message_text.Draw(run.message, run.window.width, run.window.height);
    run.next_message = now + kMessageIntervalMsec;
  }
}

int64_t NextDeadline(const ModuleRun& run) {
  if (!run.animating) return run.next_message;
  if (!run.ticking) return -1;
  return run.saver.NextDeadline();
}

// How long the picture helper may take over one answer (it lists a large folder on its
// first run, and keeps the list for later ones).
constexpr int64_t kHelperTimeoutMsec = 20000;

// Waits for the helper's run to end; its answer, or empty when it gave none.
std::string WaitForHelper(PictureHelperRun& helper) {
  std::string path;
  for (;;) {
    const int64_t wait = helper.Deadline() - NowMsec();
    pollfd fd = {helper.Descriptor(), POLLIN, 0};
    poll(&fd, 1, wait < 0 ? 0 : static_cast<int>(wait));
    switch (helper.Read(NowMsec(), &path)) {
      case PictureHelperRun::State::kRunning:
        continue;
      case PictureHelperRun::State::kAnswered:
        return path;
      case PictureHelperRun::State::kFailed:
        return "";
    }
  }
}

// Asks the picture helper for a picture of the preferred folder and waits for its
// answer. Empty when it gives none.
std::string AskHelperNow(ModuleRun& run) {
  if (!run.helper.Start(run.helper_program, run.preferred_folder, NowMsec() + kHelperTimeoutMsec)) return "";
  return WaitForHelper(run.helper);
}

// The lowest bit of a colour mask and its width: the channel's place in a pixel.
void MaskPlace(unsigned long mask, int* shift, int* bits) {
  *shift = 0;
  *bits = 0;
  if (mask == 0) return;
  while ((mask & 1) == 0) mask >>= 1, ++*shift;
  while ((mask & 1) != 0) mask >>= 1, ++*bits;
}

uint8_t ChannelValue(unsigned long pixel, int shift, int bits) {
  if (bits == 0) return 0;
  const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
  return static_cast<uint8_t>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
}

// The desktop as the daemon saved it before blanking the screen (or as the screen is,
// run by hand), painted by the daemon's xscreensaver-getimage on a pixmap of the
// window's size and read back: the picture when the preferences allow a desktop grab
// and give no folder. False when there is no helper, it fails, or the window's visual
// is not true colour.
bool GrabDesktop(ModuleRun& run, DibImage* picture) {
  const std::string program = FindDaemonHelper("xscreensaver-getimage", std::getenv("PATH"));
  const ModuleWindow& w = run.window;
  if (program.empty() || w.visual == nullptr || w.visual->c_class != TrueColor || w.width <= 0 || w.height <= 0) {
    return false;
  }
  const Pixmap pixmap = XCreatePixmap(run.display, w.window, static_cast<unsigned>(w.width),
                                      static_cast<unsigned>(w.height), static_cast<unsigned>(w.depth));
  XSync(run.display, False);
  char window_id[32];
  char pixmap_id[32];
  std::snprintf(window_id, sizeof window_id, "0x%lx", w.window);
  std::snprintf(pixmap_id, sizeof pixmap_id, "0x%lx", pixmap);
  bool grabbed = false;
  if (run.helper.Start({program, window_id, pixmap_id}, NowMsec() + kHelperTimeoutMsec)) {
    WaitForHelper(run.helper);
    grabbed = run.helper.ExitedWell();
  }
  // The helper unmaps the window it is given; a window of the module's own comes back.
  if (w.own != 0) XMapRaised(run.display, w.window);
  XImage* image = grabbed ? XGetImage(run.display, pixmap, 0, 0, static_cast<unsigned>(w.width),
                                      static_cast<unsigned>(w.height), AllPlanes, ZPixmap)
                          : nullptr;
  XFreePixmap(run.display, pixmap);
  if (image == nullptr) return false;
  int shifts[3];
  int bits[3];
  MaskPlace(w.visual->blue_mask, &shifts[0], &bits[0]);
  MaskPlace(w.visual->green_mask, &shifts[1], &bits[1]);
  MaskPlace(w.visual->red_mask, &shifts[2], &bits[2]);
  DibImage grabbed_picture;
  const bool made = grabbed_picture.Create(w.width, w.height, kPixelColour) != 0;
  for (int y = 0; made && y < w.height; ++y) {
    // Stored bottom-up.
    uint8_t* row = grabbed_picture.Bits() + static_cast<ptrdiff_t>(w.height - 1 - y) * grabbed_picture.Stride();
    for (int x = 0; x < w.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      for (int channel = 0; channel < 3; ++channel) {
        row[3 * x + channel] = ChannelValue(pixel, shifts[channel], bits[channel]);
      }
    }
  }
  XDestroyImage(image);
  if (!made) return false;
  picture->MoveFrom(grabbed_picture);
  return true;
}

// The picture source: -file's, else a picture the user's preferences give, else the
// built-in sample.
SaverOpenResult OpenSource(ModuleRun& run, const std::string& file_path) {
  ModuleTrace("open begin");
  SaverOpenResult opened;
  if (!file_path.empty()) {
    opened = run.saver.Open(file_path.c_str());
  } else if (run.grab_desktop) {
    DibImage desktop;
    opened = GrabDesktop(run, &desktop) ? run.saver.OpenPicture(desktop) : SaverOpenResult::kCannotOpen;
    if (opened != SaverOpenResult::kOpened) opened = run.saver.OpenSample();
  } else {
    const std::string preferred = run.preferred_folder.empty() ? "" : AskHelperNow(run);
    opened = preferred.empty() ? SaverOpenResult::kCannotOpen : run.saver.Open(preferred.c_str());
    if (!preferred.empty() && opened != SaverOpenResult::kOpened) {
      std::fprintf(stderr, "mirvakscr: %s\n", ModuleOpenMessage(opened, preferred, run.saver.OpenReason()).c_str());
    }
    if (opened != SaverOpenResult::kOpened) opened = run.saver.OpenSample();
  }
  ModuleTrace("open end");
  return opened;
}

// Ahead of each restore, the picture helper is asked for the picture it shows: started
// once the one asked before was taken, its answer read as it comes.
void AskAhead(ModuleRun& run, int64_t now, bool readable) {
  if (run.preferred_folder.empty() || !run.animating || run.saver.RestoreIntervalMs() == 0) return;
  if (run.helper.Running()) {
    if (!readable && now < run.helper.Deadline()) return;
    std::string path;
    switch (run.helper.Read(now, &path)) {
      case PictureHelperRun::State::kRunning:
        return;
      case PictureHelperRun::State::kAnswered:
        run.saver.SetNextPicture(path);
        return;
      case PictureHelperRun::State::kFailed:
        run.ask_again_at = now + run.saver.RestoreIntervalMs();
        return;
    }
  }
  if (run.saver.HasNextPicture() || now < run.ask_again_at) return;
  if (!run.helper.Start(run.helper_program, run.preferred_folder, now + kHelperTimeoutMsec)) {
    run.ask_again_at = now + run.saver.RestoreIntervalMs();
  }
}

// Runs until the window goes, a key or the window manager closes its own window, or a
// signal ends it (the process then dies of it). Returns the exit status.
int RunModule(const ModuleOptions& options) {
  ModuleTraceOn() = std::getenv("MIRVAKSCR_TEST_TRACE") != nullptr;
  const int signal_fd = InstallEndingSignals();
  if (signal_fd < 0) {
    std::perror("mirvakscr: signals");
    return 1;
  }
  SaverOptions saver_options;
  saver_options.view_mode = options.view_mode;
  saver_options.invert = options.invert != 0;
  saver_options.restore_interval_ms = options.restore_interval_ms;
  saver_options.dissolve_interval_ms = DissolveIntervalMs(options.delay_microseconds);
  // The handler ends the process itself outside the loop's wait; an open that checks the
  // flag stops on its own first.
  saver_options.cancel = EndingSignalFlag();
  // Each process has a seed of its own, also when the daemon starts one per monitor
  // within the same second.
  const uint32_t seed =
      static_cast<uint32_t>(EnvironmentNumber("MIRVAKSCR_TEST_SEED", static_cast<uint64_t>(ProcessSeed())));
  ModuleRun run(saver_options, seed);
  const char* display_name = options.display_name.empty() ? nullptr : options.display_name.c_str();
  run.display = XOpenDisplay(display_name);
  if (run.display == nullptr) {
    std::fprintf(stderr, "mirvakscr: cannot open display \"%s\"\n", XDisplayName(display_name));
    return 1;
  }
  InstallX11ErrorHandlers();

  std::string note;
  const WindowChoice choice = ChooseWindow(options, std::getenv("XSCREENSAVER_WINDOW"), &note);
  if (!note.empty()) std::fprintf(stderr, "mirvakscr: %s\n", note.c_str());
  if (SetUpWindow(run.display, choice, &run.window) != 0) {
    XCloseDisplay(run.display);
    return 0;
  }
  run.message_text.Open(run.display, run.window.window);
  run.show_fps = options.fps != 0;
  if (run.show_fps) run.fps_overlay.Open(run.display, run.window.window);

  // A module that exits is started again at once by the daemon, so every failure from
  // here on is shown on the window and the module keeps running until it is stopped.
  const std::string file_path = ExpandHome(options.file_path, std::getenv("HOME"));
  if (file_path.empty()) {
    const ImagePreferences preferences = LoadImagePreferences(std::getenv("HOME"));
    run.preferred_folder = PreferredImageFolder(preferences, std::getenv("HOME"));
    // A desktop grab when it is the only source the user allows (with a folder too, the
    // hacks take either; the module takes the folder, whose pictures change at restores).
    run.grab_desktop = run.preferred_folder.empty() && preferences.grab_desktop;
    if (!run.preferred_folder.empty()) {
      run.helper_program = FindPictureHelper(std::getenv("PATH"));
      if (run.helper_program.empty()) {
        std::fprintf(stderr, "mirvakscr: xscreensaver-getimage-file not found: the built-in sample instead\n");
        run.preferred_folder.clear();
      }
    }
  }
  std::string reason;
  SaverOpenResult opened = SaverOpenResult::kCannotOpen;
  // A fitted photo is then decoded no larger than the window needs.
  run.saver.ExpectFrame(run.window.width, run.window.height);
  if (!run.presenter.Open(run.display, run.window.window, run.window.visual, run.window.depth, true, &reason)) {
    std::fprintf(stderr, "mirvakscr: cannot draw on window 0x%lx: %s\n", run.window.window,
                 reason.c_str());
    run.message = "mirvakscr cannot draw here: " + reason;
  } else if ((opened = OpenSource(run, file_path)) != SaverOpenResult::kOpened) {
    run.message = ModuleOpenMessage(opened, file_path, run.saver.OpenReason());
  } else if (!run.presenter.Resize(run.window.width, run.window.height)) {
    run.message = "not enough memory for a frame of " + std::to_string(run.window.width) + " x " +
                  std::to_string(run.window.height);
  } else if (run.saver.Place(run.presenter.Frame(), DrawRect{0, 0, run.window.width, run.window.height})) {
    run.animating = true;
  } else {
    run.message = "not enough memory for the picture";
  }
  if (!run.animating) std::fprintf(stderr, "mirvakscr: %s\n", run.message.c_str());

  run.saver.Begin(NowMsec());
  const uint64_t test_ticks = EnvironmentNumber("MIRVAKSCR_TEST_TICKS", 0);
  const uint64_t test_restore_every = EnvironmentNumber("MIRVAKSCR_TEST_RESTORE_EVERY", 0);
  if (test_ticks != 0 && run.animating) {
    for (uint64_t tick = 1; tick <= test_ticks; ++tick) {
      const bool restore = test_restore_every != 0 && tick % test_restore_every == 0;
      RunModuleEvent(run.saver, run.presenter, restore ? SaverEvent::kRestore : SaverEvent::kDissolve);
    }
    run.ticking = false;
  }

  const int x_fd = ConnectionNumber(run.display);
  while (!run.quit && X11Errors().window_gone == 0 && EndingSignal() == 0) {
    while (!run.quit && EndingSignal() == 0 && XPending(run.display) > 0) {
      XEvent event;
      XNextEvent(run.display, &event);
      HandleEvent(run, event);
    }
    if (run.quit || X11Errors().window_gone != 0) break;
    RunDueTicks(run, NowMsec());
    AskAhead(run, NowMsec(), false);
    XFlush(run.display);
    if (XPending(run.display) > 0) continue;
    int64_t deadline = NextDeadline(run);
    if (run.helper.Running() && (deadline < 0 || run.helper.Deadline() < deadline)) deadline = run.helper.Deadline();
    if (!run.helper.Running() && !run.preferred_folder.empty() && run.ask_again_at > 0 &&
        (deadline < 0 || run.ask_again_at < deadline)) {
      deadline = run.ask_again_at;
    }
    int timeout = -1;
    if (deadline >= 0) {
      const int64_t wait = deadline - NowMsec();
      timeout = wait < 0 ? 0 : static_cast<int>(wait);
    }
    pollfd fds[3] = {{x_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}, {run.helper.Descriptor(), POLLIN, 0}};
    // Only while it waits here does a signal wait for the loop; anywhere else it ends
    // the module at once (x11/module_signals.h).
    WaitingInLoop(true);
    const int polled = EndingSignal() != 0 ? 0 : poll(fds, run.helper.Running() ? 3 : 2, timeout);
    WaitingInLoop(false);
    if (polled < 0 || EndingSignal() != 0) continue;
    if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) AskAhead(run, NowMsec(), true);
    // A hang-up on the connection is read by XPending, which ends the process.
    if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) XPending(run.display);
  }
  run.helper.Stop();
  const int ending_signal = EndingSignal();
  if (ending_signal != 0) {
    // Dies without letting go of the display: the server frees what the connection
    // holds as it closes, and the segments are marked for removal already, whereas
    // detaching them waits for the server (a grabbed one, for as long as it is grabbed).
    // Nor does it wait for the saver's pictures to be freed.
    std::fflush(nullptr);
    DieOfSignal(ending_signal);
  }
  run.presenter.Close();
  run.fps_overlay.Close();
  run.message_text.Close();
  XCloseDisplay(run.display);
  return 0;
}

}  // namespace
}  // namespace mirvak

int main(int argc, char** argv) {
  mirvak::ModuleOptions options;
  std::string error;
  switch (mirvak::ParseModuleOptions(argc, argv, &options, &error)) {
    case mirvak::OptionsResult::kHelp:
      std::fputs(mirvak::ModuleHelpText(), stdout);
      return 0;
    case mirvak::OptionsResult::kUsageError:
      std::fprintf(stderr, "mirvakscr: %s\n%s\n", error.c_str(), mirvak::ModuleUsageLine());
      return mirvak::kUsageExitCode;
    case mirvak::OptionsResult::kRun:
      break;
  }
  return mirvak::RunModule(options);
}
