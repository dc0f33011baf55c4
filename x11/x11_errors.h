// The module's X error and I/O error handlers. Xlib's handlers are process-wide, so
// they live here once: errors are recorded for the event loop, never handled inside
// the handler (which may not call Xlib).
#pragma once

#include <X11/Xlib.h>

namespace mirvak {

struct X11ErrorRecord {
  // The window or drawable is gone (BadWindow, BadDrawable): the module ends.
  int window_gone = 0;
  // The code of the last other error since the last ResetX11Errors, 0 for none.
  int last_error_code = 0;
  // 1 while a caller expects errors and checks last_error_code itself: nothing printed.
  int quiet = 0;
};

// Installs both handlers. A lost connection ends the process at once with status 0:
// the server is gone, so there is nothing left to draw on.
void InstallX11ErrorHandlers();
X11ErrorRecord& X11Errors();
// Clears last_error_code (window_gone stays: the window does not come back).
void ResetX11Errors();

}  // namespace mirvak
