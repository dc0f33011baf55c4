// The XScreenSaver module's command line: the options, their defaults (the Windows
// saver's) and the order in which the module picks the window it draws on.
#pragma once

#include <cstdint>
#include <string>

#include "saver/saver_settings.h"

namespace mirvak {

struct ModuleOptions {
  std::string file_path;           // -file: a picture or a folder; empty for the built-in sample
  int32_t view_mode = kViewTiled;  // -view: the display method (the values of "ViewMode")
  int32_t invert = 0;              // -invert: colour-inverted transfer
  uint32_t restore_interval_ms = 15000;  // -restore, given in seconds: between restorations, 0 never
  int32_t root = 0;                // -root: draw on the root window
  int32_t has_window_id = 0;       // -window-id given
  uint64_t window_id = 0;
  std::string display_name;        // -display: the X display, else $DISPLAY
};

enum class OptionsResult { kRun, kHelp, kUsageError };

// Reads argv[1..argc-1]. Each option may start with one dash or two; a value follows as
// the next argument. Numbers are decimal, a window id also "0x..." hexadecimal (as the
// daemon and the settings program write it). On kUsageError, error holds one line
// saying what was wrong, without the program name.
OptionsResult ParseModuleOptions(int argc, const char* const* argv, ModuleOptions* options,
                                 std::string* error);

// The usage line printed after a bad option, and the -help text.
const char* ModuleUsageLine();
const char* ModuleHelpText();

// Where the module draws, in the order it looks: the -window-id window, else the
// daemon's window from $XSCREENSAVER_WINDOW, else the root with -root, else a window
// of its own.
enum class WindowSource { kGivenWindow, kDaemonWindow, kRootWindow, kOwnWindow };

struct WindowChoice {
  WindowSource source;
  uint64_t window;  // the window id for the first two sources, else 0
};

// daemon_window is the value of $XSCREENSAVER_WINDOW or null when it is not set. A
// value that is not a window id is passed over (with a message in *note) as if unset.
WindowChoice ChooseWindow(const ModuleOptions& options, const char* daemon_window,
                          std::string* note);

// Reads a window id: decimal or 0x-prefixed hexadecimal, not zero, at most 32 bits (X
// resource ids are 29). Returns 1 and sets *window, or 0.
int32_t ParseWindowId(const char* text, uint64_t* window);

}  // namespace mirvak
