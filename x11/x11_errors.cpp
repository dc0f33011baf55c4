#include "x11/x11_errors.h"

#include <unistd.h>

#include <cstdio>

namespace mirvak {
namespace {

X11ErrorRecord g_errors;

int OnXError(Display* display, XErrorEvent* event) {
  if (event->error_code == BadWindow || event->error_code == BadDrawable) {
    g_errors.window_gone = 1;
    return 0;
  }
  g_errors.last_error_code = event->error_code;
  if (g_errors.quiet != 0) return 0;
  char text[160] = {};
  XGetErrorText(display, event->error_code, text, sizeof text - 1);
  std::fprintf(stderr, "mirvakscr: X error: %s (request %d.%d)\n", text, event->request_code,
               event->minor_code);
  return 0;
}

[[noreturn]] int OnXIoError(Display*) {
  // Xlib may not be called again after this; leave without running atexit work that
  // could touch the connection.
  _exit(0);
}

}  // namespace

void InstallX11ErrorHandlers() {
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIoError);
}

X11ErrorRecord& X11Errors() { return g_errors; }

void ResetX11Errors() { g_errors.last_error_code = 0; }

}  // namespace mirvak
