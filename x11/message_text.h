// A message drawn on the module's window in a core X font, for what the module cannot
// show otherwise (a picture that does not open, a visual it cannot draw on).
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "x11/window_pen.h"

namespace mirvak {

// Splits text into lines of at most columns characters, breaking at spaces where it
// can and inside a word (a long path) where it must.
std::vector<std::string> WrapMessage(const std::string& text, int columns);

class MessageText {
 public:
  // Loads the "fixed" font (every X server has it) on the window's display.
  void Open(Display* display, Drawable window);
  // Fills the window black and draws text in white, centred, wrapped to its width.
  void Draw(const std::string& text, int width, int height);
  void Close();

 private:
  WindowPen pen_;
};

}  // namespace mirvak
