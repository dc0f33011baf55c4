/*
 * Draws boxes and text straight onto a window through one graphics context that lives from Open to
 * Close; the drawing calls use it unchecked, so they need an open pen.
 */
#include "x11/window_pen.h"

namespace mirvak {

// Unless Close ran earlier, the display connection must still be open here.
WindowPen::~WindowPen() { Close(); }

void WindowPen::Open(Display* display, Drawable window) {
  Close();
  display_ = display;
  window_ = window;
  gc_ = XCreateGC(display, window, 0, nullptr);
  font_ = XLoadQueryFont(display, "fixed");
  // Without the font the context keeps its default one, so DrawWhite still sends its text while
  // TextWidth gives 0.
  if (font_ != nullptr) XSetFont(display, gc_, font_->fid);
}

void WindowPen::Close() {
  if (display_ == nullptr) return;
  if (font_ != nullptr) XFreeFont(display_, font_);
  font_ = nullptr;
  XFreeGC(display_, gc_);
  gc_ = nullptr;
  display_ = nullptr;
}

int WindowPen::TextWidth(const std::string& line) const {
  return font_ != nullptr ? XTextWidth(font_, line.data(), static_cast<int>(line.size())) : 0;
}

void WindowPen::FillBlack(int x, int y, int width, int height) const {
  XSetForeground(display_, gc_, 0);
  XFillRectangle(display_, window_, gc_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void WindowPen::DrawWhite(int x, int y, const std::string& line) const {
  XSetForeground(display_, gc_, ~0ul);
  XDrawString(display_, window_, gc_, x, y, line.data(), static_cast<int>(line.size()));
}

}  // namespace mirvak
