// What the module's on-window texts draw with: the "fixed" font (every X server has it)
// and a graphics context on the window, black boxes and white lines.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace mirvak {

class WindowPen {
 public:
  WindowPen() = default;
  ~WindowPen();  // closes what is open
  void Open(Display* display, Drawable window);
  void Close();
  bool IsOpen() const { return display_ != nullptr; }
  // The font; null when the server has none of that name (the boxes are still drawn).
  const XFontStruct* Font() const { return font_; }
  int TextWidth(const std::string& line) const;

  // All zeros and all ones are black and white on a TrueColor visual of any masks (the
  // window's own pixel format, whatever it is).
  void FillBlack(int x, int y, int width, int height) const;
  // line with its baseline at y, in white.
  void DrawWhite(int x, int y, const std::string& line) const;
  void Flush() const { XFlush(display_); }

 private:
  // One pen per window: a copy would free the font and the context twice.
  WindowPen(const WindowPen&) = delete;
  WindowPen& operator=(const WindowPen&) = delete;

  Display* display_ = nullptr;
  Drawable window_ = 0;
  GC gc_ = nullptr;
  XFontStruct* font_ = nullptr;
};

}  // namespace mirvak
