// mirvakscr: the XScreenSaver module. Events in (signals, the window's structure, keys
// in a window of its own), composed frames out, one every -delay (50 ms by default).
// A signal that ends it ends it by its own default action once the module has let go
// of the display, so the daemon sees a death by SIGTERM.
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
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "saver/saver.h"
#include "saver/saver_random.h"
#include "x11/fps_overlay.h"
#include "x11/message_text.h"
#include "x11/module_options.h"
#include "x11/module_picture.h"
#include "x11/module_tick.h"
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

// SIGTERM, SIGINT and SIGHUP arrive as readable data on a descriptor polled with the
// X connection, so the loop ends between two requests, never inside Xlib.
int OpenSignalDescriptor() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
  return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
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

// Runs until the window goes, a key or the window manager closes its own window, or a
// signal ends it. Returns the exit status, or minus the number of the signal that ended
// it.
int RunModule(const ModuleOptions& options) {
  const int signal_fd = OpenSignalDescriptor();
  if (signal_fd < 0) {
    std::perror("mirvakscr: signalfd");
    return 1;
  }
  SaverOptions saver_options;
  saver_options.view_mode = options.view_mode;
  saver_options.invert = options.invert != 0;
  saver_options.restore_interval_ms = options.restore_interval_ms;
  saver_options.dissolve_interval_ms = DissolveIntervalMs(options.delay_microseconds);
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
  std::string reason;
  SaverOpenResult opened = SaverOpenResult::kCannotOpen;
  if (!run.presenter.Open(run.display, run.window.window, run.window.visual, run.window.depth, true, &reason)) {
    std::fprintf(stderr, "mirvakscr: cannot draw on window 0x%lx: %s\n", run.window.window,
                 reason.c_str());
    run.message = "mirvakscr cannot draw here: " + reason;
  } else if ((opened = file_path.empty() ? run.saver.OpenSample() : run.saver.Open(file_path.c_str())) !=
             SaverOpenResult::kOpened) {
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
  int ending_signal = 0;
  while (!run.quit && X11Errors().window_gone == 0) {
    while (!run.quit && XPending(run.display) > 0) {
      XEvent event;
      XNextEvent(run.display, &event);
      HandleEvent(run, event);
    }
    if (run.quit || X11Errors().window_gone != 0) break;
    RunDueTicks(run, NowMsec());
    XFlush(run.display);
    if (XPending(run.display) > 0) continue;
    const int64_t deadline = NextDeadline(run);
    int timeout = -1;
    if (deadline >= 0) {
      const int64_t wait = deadline - NowMsec();
      timeout = wait < 0 ? 0 : static_cast<int>(wait);
    }
    pollfd fds[2] = {{x_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0) continue;
    if ((fds[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        ending_signal = static_cast<int>(info.ssi_signo);
      }
      break;
    }
    // A hang-up on the connection is read by XPending, which ends the process.
    if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) XPending(run.display);
  }
  run.presenter.Close();
  run.fps_overlay.Close();
  run.message_text.Close();
  XCloseDisplay(run.display);
  close(signal_fd);
  return ending_signal != 0 ? -ending_signal : 0;
}

// Ends the process by signal_number's default action (it is blocked, for the signal
// descriptor): the handler reset, the signal raised and then let through.
[[noreturn]] void DieOfSignal(int signal_number) {
  std::fflush(nullptr);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached: the pending signal ends the process as it is unblocked.
  _exit(128 + signal_number);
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
  const int status = mirvak::RunModule(options);
  if (status < 0) mirvak::DieOfSignal(-status);
  return status;
}
