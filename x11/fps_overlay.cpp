#include "x11/fps_overlay.h"

#include <string>

namespace mirvak {

void FpsOverlay::Open(Display* display, Drawable window) { pen_.Open(display, window); }

void FpsOverlay::FramePut(int64_t now_us, int64_t busy_us, int height) {
  if (!pen_.IsOpen()) return;
  meter_.Frame(now_us, busy_us);
  const XFontStruct* font = pen_.Font();
  if (font == nullptr || meter_.FpsLine().empty()) return;
  const std::string* lines[] = {&meter_.FpsLine(), &meter_.LoadLine()};
  const int line_height = font->ascent + font->descent;
  const int margin = 4;
  int box_width = 0;
  for (const std::string* line : lines) {
    const int w = pen_.TextWidth(*line);
    if (w > box_width) box_width = w;
  }
  // A box a little wider than the longest line, so that a shorter line drawn later
  // leaves nothing of a longer one.
  box_width += 2 * margin + 4 * (font->max_bounds.width > 0 ? font->max_bounds.width : 6);
  const int box_height = 2 * line_height + 2 * margin;
  const int top = height - box_height;
  pen_.FillBlack(0, top, box_width, box_height);
  int y = top + margin + font->ascent;
  for (const std::string* line : lines) {
    pen_.DrawWhite(margin, y, *line);
    y += line_height;
  }
}

void FpsOverlay::Close() { pen_.Close(); }

}  // namespace mirvak
