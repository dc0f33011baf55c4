/*
 * Breaks a message into lines and paints them centred on an X drawable through a graphics context
 * and font held between calls. Open acquires both, Draw can then repeat at any size, and Close
 * releases them. Without an open display, Draw and Close do nothing.
 */
#include "x11/message_text.h"

namespace mirvak {

std::vector<std::string> WrapMessage(const std::string& text, int columns) {
  std::vector<std::string> lines;
  // Zero columns, as Draw passes for a very narrow window, would give empty pieces and never
  // advance the loop.
  if (columns < 1) columns = 1;
  size_t start = 0;
  while (start < text.size()) {
    size_t length = text.size() - start;
    if (length > static_cast<size_t>(columns)) {
      length = static_cast<size_t>(columns);
      // Searching from one past the last column keeps a word that exactly fills the line: "no such
      // file" at 7 columns gives "no such", then "file".
      const size_t space = text.rfind(' ', start + length);
      if (space != std::string::npos && space > start) length = space - start;
    }
    lines.push_back(text.substr(start, length));
    start += length;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  return lines;
}

MessageText::~MessageText() { Close(); }

void MessageText::Open(Display* display, Drawable window) {
  Close();
  display_ = display;
  window_ = window;
  gc_ = XCreateGC(display, window, 0, nullptr);
  font_ = XLoadQueryFont(display, "fixed");
  if (font_ != nullptr) XSetFont(display, gc_, font_->fid);
}

void MessageText::Draw(const std::string& text, int width, int height) {
  if (display_ == nullptr) return;
  // Pixel values of black and white on a TrueColor visual of any masks: all zeros and
  // all ones (the window's own pixel format, whatever it is).
  XSetForeground(display_, gc_, 0);
  XFillRectangle(display_, window_, gc_, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
  if (font_ == nullptr) return;
  const int char_width = font_->max_bounds.width > 0 ? font_->max_bounds.width : 6;
  const int line_height = font_->ascent + font_->descent;
  const int margin = 2 * char_width;
  const std::vector<std::string> lines = WrapMessage(text, (width - 2 * margin) / char_width);
  int y = (height - static_cast<int>(lines.size()) * line_height) / 2 + font_->ascent;
  // Text taller than the window starts at the top, losing its end rather than its beginning.
  if (y < font_->ascent) y = font_->ascent;
  XSetForeground(display_, gc_, ~0ul);
  for (const std::string& line : lines) {
    const int text_width = XTextWidth(font_, line.data(), static_cast<int>(line.size()));
    int x = (width - text_width) / 2;
    if (x < 0) x = 0;
    XDrawString(display_, window_, gc_, x, y, line.data(), static_cast<int>(line.size()));
    y += line_height;
  }
  XFlush(display_);
}

// Must run before the display is closed, since freeing uses the connection; clearing display_
// makes the destructor's later call harmless.
void MessageText::Close() {
  if (display_ == nullptr) return;
  if (font_ != nullptr) XFreeFont(display_, font_);
  font_ = nullptr;
  XFreeGC(display_, gc_);
  gc_ = nullptr;
  display_ = nullptr;
}

}  // namespace mirvak
