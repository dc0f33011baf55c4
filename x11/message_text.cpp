/*
 * Wraps a message to the window's width and draws it centred in white on black. Draw turns pixels
 * into columns by the font's widest character, has WrapMessage split the text, then centres each
 * line by its measured width. Open has to come first, as Draw does nothing while the pen is
 * closed.
 */
#include "x11/message_text.h"

namespace mirvak {

std::vector<std::string> WrapMessage(const std::string& text, int columns) {
  std::vector<std::string> lines;
  // With zero columns the loop below would never advance.
  if (columns < 1) columns = 1;
  size_t start = 0;
  while (start < text.size()) {
    size_t length = text.size() - start;
    if (length > static_cast<size_t>(columns)) {
      length = static_cast<size_t>(columns);
      // The search includes the character just past the limit, so a line that fits exactly stays
      // whole: "hello brave world" at 11 columns gives "hello brave" and "world".
      const size_t space = text.rfind(' ', start + length);
      if (space != std::string::npos && space > start) length = space - start;
    }
    lines.push_back(text.substr(start, length));
    start += length;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  return lines;
}

void MessageText::Open(Display* display, Drawable window) { pen_.Open(display, window); }

void MessageText::Draw(const std::string& text, int width, int height) {
  if (!pen_.IsOpen()) return;
  pen_.FillBlack(0, 0, width, height);
  const XFontStruct* font = pen_.Font();
  if (font == nullptr) return;
  const int char_width = font->max_bounds.width > 0 ? font->max_bounds.width : 6;
  const int line_height = font->ascent + font->descent;
  const int margin = 2 * char_width;
  const std::vector<std::string> lines = WrapMessage(text, (width - 2 * margin) / char_width);
  int y = (height - static_cast<int>(lines.size()) * line_height) / 2 + font->ascent;
  // Text taller than the window starts at the top, keeping its first lines visible.
  if (y < font->ascent) y = font->ascent;
  for (const std::string& line : lines) {
    int x = (width - pen_.TextWidth(line)) / 2;
    if (x < 0) x = 0;
    pen_.DrawWhite(x, y, line);
    y += line_height;
  }
  pen_.Flush();
}

void MessageText::Close() { pen_.Close(); }

}  // namespace mirvak
