// The screen saver's command line: how Windows asks a .scr to run.
#pragma once

#include <cstdint>

namespace mirvak {

enum class SaverMode {
  kConfigure,   // no argument, /c, /c:HWND or an unknown switch: the configuration dialog
  kFullScreen,  // /s
  kPreview,     // /p HWND: a child of the display settings' preview
  kPassword,    // /a HWND: the Windows 9x password change, nothing to do
};

struct SaverCommand {
  SaverMode mode;
  // 1 when a decimal window handle followed the switch; window then holds its low 32 bits.
  int has_window;
  uint32_t window;
  // 1 for a /c switch: the dialog is owned by the given window or, without one, by the
  // foreground window. 0 for no argument or an unknown switch: the dialog has no owner.
  int configure_switch;
};

// Reads the command line after the program name: a switch with '/' or '-', its letter in
// either case, then optionally a window handle in decimal after a space or a colon
// ("/p 1234", "/P:1234", "-c:5678"). Only the first switch counts; a handle with more
// than 32 bits keeps its low 32 bits. Anything that is not one of s, p, c, a asks for
// the configuration dialog.
SaverCommand ParseSaverCommandLine(const char* command_line);

}  // namespace mirvak
