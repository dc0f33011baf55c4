#include "x11/fps_overlay.h"

#include <string>

namespace mirvak {

FpsOverlay::~FpsOverlay() { Close(); }

void FpsOverlay::Open(Display* display, Drawable window) {
  Close();
  display_ = display;
  window_ = window;
  gc_ = XCreateGC(display, window, 0, nullptr);
  font_ = XLoadQueryFont(display, "fixed");
  if (font_ != nullptr) XSetFont(display, gc_, font_->fid);
}

void FpsOverlay::FramePut(int64_t now_us, int64_t busy_us, int height) {
  if (display_ == nullptr) return;
  meter_.Frame(now_us, busy_us);
  if (font_ == nullptr || meter_.FpsLine().empty()) return;
  const std::string* lines[] = {&meter_.FpsLine(), &meter_.LoadLine()};
  const int line_height = font_->ascent + font_->descent;
  const int margin = 4;
  int box_width = 0;
  for (const std::string* line : lines) {
    const int w = XTextWidth(font_, line->data(), static_cast<int>(line->size()));
    if (w > box_width) box_width = w;
  }
  // A box a little wider than the longest line, so that a shorter line drawn later
  // leaves nothing of a longer one.
  box_width += 2 * margin + 4 * (font_->max_bounds.width > 0 ? font_->max_bounds.width : 6);
  const int box_height = 2 * line_height + 2 * margin;
  const int top = height - box_height;
  // All zeros and all ones: black and white on a TrueColor visual of any masks.
  XSetForeground(display_, gc_, 0);
  XFillRectangle(display_, window_, gc_, 0, top, static_cast<unsigned>(box_width),
                 static_cast<unsigned>(box_height));
  XSetForeground(display_, gc_, ~0ul);
  int y = top + margin + font_->ascent;
  for (const std::string* line : lines) {
    XDrawString(display_, window_, gc_, margin, y, line->data(), static_cast<int>(line->size()));
    y += line_height;
  }
}

void FpsOverlay::Close() {
  if (display_ == nullptr) return;
  if (font_ != nullptr) XFreeFont(display_, font_);
  font_ = nullptr;
  XFreeGC(display_, gc_);
  gc_ = nullptr;
  display_ = nullptr;
}

}  // namespace mirvak
