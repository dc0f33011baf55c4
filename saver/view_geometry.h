// Where the saver draws the picture: the fit rectangle, centring, tile and grid
// cells, the bounce step and the random start. Pure integer/double arithmetic.
#pragma once

#include <cstdint>

namespace mirvak {

struct DrawRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The part of area inside a frame_width x frame_height frame that cover leaves out, as
// at most four rectangles that do not overlap: the bands above and below cover, then
// the parts left and right of it in the rows between. Returns how many were written.
int32_t AreaOutsideCover(const DrawRect& area, const DrawRect& cover, int32_t frame_width,
                         int32_t frame_height, DrawRect out[4]);

// Halves with an arithmetic shift's rounding: toward minus infinity (-7 gives -4).
constexpr int32_t HalfRoundedDown(int32_t value) {
  return value >= 0 ? value / 2 : -((-(value + 1)) / 2) - 1;
}

// The picture scaled to the window by comparing its own width and height: a wider
// than tall picture takes the window's width, any other its height. The other side
// is the picture's side times the quotient, each step in double precision, then
// truncated; the rectangle is centred (and may reach outside the window).
DrawRect FitRectangle(int32_t picture_width, int32_t picture_height,
                      int32_t window_width, int32_t window_height);

// The picture at its own size, centred (negative when it is larger than the window).
DrawRect CentredRectangle(int32_t picture_width, int32_t picture_height,
                          int32_t window_width, int32_t window_height);

// Tile cells cover the window row by row from (0, 0); the grid takes every other
// cell, starting one cell in on odd bands, for a checkerboard. Calls cell(x, y) for
// each top-left corner. Sizes must be positive.
template <typename CellFunction>
void ForEachTileCell(int32_t picture_width, int32_t picture_height, int32_t window_width,
                     int32_t window_height, bool checkerboard, CellFunction cell) {
  if (picture_width <= 0 || picture_height <= 0) return;
  const int64_t step_x = checkerboard ? 2 * static_cast<int64_t>(picture_width) : picture_width;
  int64_t band = 0;
  for (int64_t y = 0; y < window_height; y += picture_height, ++band) {
    const int64_t first_x = checkerboard ? picture_width * (band % 2) : 0;
    for (int64_t x = first_x; x < window_width; x += step_x) {
      cell(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
  }
}

// Position and velocity of the moving picture.
struct Motion {
  int32_t x = 0;
  int32_t y = 0;
  int32_t dx = 1;
  int32_t dy = 1;
};

// One bounce step. Along an axis where the picture fits the window (room = window -
// picture >= 0): the right edge turns the picture on reaching the room, the bottom edge
// only on passing it, the left and top edges on passing 0. Along an axis where the
// picture is larger than the window (room < 0) it pans: it turns before it would pass
// either end of [room, 0], so the window always shows picture along that axis. Then the
// picture moves by its velocity.
void NextBouncePosition(Motion& motion, int32_t picture_width, int32_t picture_height,
                        int32_t window_width, int32_t window_height);

// A random start coordinate from a random number 0..32767 and the room window - picture
// on that axis: the remainder (never negative) when there is room, 0 when there is none,
// and minus the remainder by 1 - room, inside [room, 0], when the picture is larger.
int32_t RandomStart(int32_t random_number, int32_t room);

}  // namespace mirvak
