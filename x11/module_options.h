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
  uint32_t restore_interval_ms = 15000;  // -duration (or -restore) in whole seconds: between restorations, 0 never
  uint32_t delay_microseconds = 50000;  // -delay: the dissolve's interval
  int32_t fps = 0;                 // -fps: the frame rate and load drawn in a corner; -no-fps
  int32_t root = 0;                // -root: draw on the root window; -window undoes it
  // Accepted as every hack accepts them, with nothing to do here: the module draws
  // true-colour frames with the visual of the window it is given (-visual, -install,
  // -noinstall), and it has no two-colour or two-window form (-mono, -pair).
  std::string visual;              // -visual NAME
  int32_t install_colormap = 0;    // -install; -noinstall
  int32_t mono = 0;                // -mono
  int32_t pair = 0;                // -pair
  int32_t has_window_id = 0;       // -window-id given
  uint64_t window_id = 0;
  std::string display_name;        // -display: the X display, else $DISPLAY
};

enum class OptionsResult { kRun, kHelp, kUsageError };

// Largest -delay: an hour, in microseconds.
inline constexpr uint32_t kMaxDelayMicroseconds = 3600000000u;

// The dissolve's interval in milliseconds for a -delay (rounded to the nearest; below
// half a millisecond the dissolve runs as fast as it can, as a hack with -delay 0 does).
uint32_t DissolveIntervalMs(uint32_t delay_microseconds);

// path with a leading "~" or "~/" replaced by home (the user's home: $HOME, or the
// password database's entry when $HOME is unset or empty, as home_env null or ""),
// and "~name" or "~name/" by that user's home. A name not in the database, or a
// path without a leading "~", is returned as it stands.
std::string ExpandHome(const std::string& path, const char* home_env);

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
// resource ids are 29). True with *window set, or false.
bool ParseWindowId(const char* text, uint64_t* window);

}  // namespace mirvak
