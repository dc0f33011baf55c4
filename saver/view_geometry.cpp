/*
 * Computes in whole pixels where the picture goes and which parts of a frame a rectangle leaves
 * uncovered. Sizes are subtracted as window minus picture, so a picture larger than the window
 * gives negative room and negative coordinates. Only NextBouncePosition changes state, the
 * caller's Motion, which RandomStart can seed.
 */
#include "saver/view_geometry.h"

#include <algorithm>
#include <cstdint>

namespace mirvak {

int32_t AreaOutsideCover(const DrawRect& area, const DrawRect& cover, int32_t frame_width,
                         int32_t frame_height, DrawRect out[4]) {
  // Edges in 64 bits: a rectangle may reach far outside the frame.
  const int64_t left = std::max<int64_t>(area.x, 0);
  const int64_t top = std::max<int64_t>(area.y, 0);
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(area.x) + area.width, frame_width);
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(area.y) + area.height, frame_height);
  if (right <= left || bottom <= top) return 0;
  const int64_t cover_left = std::max<int64_t>(cover.x, left);
  const int64_t cover_top = std::max<int64_t>(cover.y, top);
  const int64_t cover_right = std::min<int64_t>(static_cast<int64_t>(cover.x) + cover.width, right);
  const int64_t cover_bottom = std::min<int64_t>(static_cast<int64_t>(cover.y) + cover.height, bottom);
  int32_t count = 0;
  const auto add = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (x1 > x0 && y1 > y0) {
      // The narrowing loses nothing, because the edges were already clipped to the frame.
      out[count++] = DrawRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                              static_cast<int32_t>(y1 - y0)};
    }
  };
  // A cover that misses the area leaves all of it as one rectangle.
  if (cover_right <= cover_left || cover_bottom <= cover_top) {
    add(left, top, right, bottom);
    return count;
  }
  // For a 100 x 100 area at (0, 0) and a 40 x 50 cover at (20, 30), the pieces are 100 x 30 above,
  // 100 x 20 below, 20 x 50 left and 40 x 50 right: 8000 pixels, the area less the cover's 2000.
  add(left, top, right, cover_top);
  add(left, cover_bottom, right, bottom);
  add(left, cover_top, cover_left, cover_bottom);
  add(cover_right, cover_top, right, cover_bottom);
  return count;
}

DrawRect FitRectangle(int32_t picture_width, int32_t picture_height,
                      int32_t window_width, int32_t window_height) {
  DrawRect r;
  if (picture_width <= 0 || picture_height <= 0) return r;
  // The window's shape plays no part: 640 x 480 in 1920 x 1080 becomes 1920 x 1440 with y = -180,
  // losing its top and bottom.
  if (picture_width > picture_height) {
    r.width = window_width;
    const double quotient = static_cast<double>(window_width) / static_cast<double>(picture_width);
    const double product = static_cast<double>(picture_height) * quotient;
    r.height = static_cast<int32_t>(product);
  } else {
    r.height = window_height;
    const double quotient = static_cast<double>(window_height) / static_cast<double>(picture_height);
    const double product = static_cast<double>(picture_width) * quotient;
    r.width = static_cast<int32_t>(product);
  }
  r.x = HalfRoundedDown(window_width - r.width);
  r.y = HalfRoundedDown(window_height - r.height);
  return r;
}

DrawRect CentredRectangle(int32_t picture_width, int32_t picture_height,
                          int32_t window_width, int32_t window_height) {
  DrawRect r;
  r.width = picture_width;
  r.height = picture_height;
  r.x = HalfRoundedDown(static_cast<int32_t>(static_cast<int64_t>(window_width) - picture_width));
  r.y = HalfRoundedDown(static_cast<int32_t>(static_cast<int64_t>(window_height) - picture_height));
  return r;
}

namespace {

// Room window - picture of one axis, in 64 bits so that no size can overflow it.
int64_t Room(int32_t window, int32_t picture) { return static_cast<int64_t>(window) - picture; }

// The panning turn of an axis whose picture is larger than the window: the velocity
// points back inside [room, 0] whenever the next step would leave it.
void PanTurn(int32_t position, int32_t& velocity, int64_t room) {
  // Sets the direction from the speed instead of flipping it, so a position already outside keeps
  // heading back. With room -200, position -200 and velocity -1, the next would be -201, so the
  // velocity becomes 1.
  const int64_t next = static_cast<int64_t>(position) + velocity;
  const int32_t speed = velocity < 0 ? -velocity : velocity;
  if (next > 0) {
    velocity = -speed;
  } else if (next < room) {
    velocity = speed;
  }
}

}  // namespace

void NextBouncePosition(Motion& motion, int32_t picture_width, int32_t picture_height,
                        int32_t window_width, int32_t window_height) {
  const int64_t room_x = Room(window_width, picture_width);
  const int64_t room_y = Room(window_height, picture_height);
  if (room_x < 0) {
    PanTurn(motion.x, motion.dx, room_x);
  } else if (motion.x >= room_x || motion.x < 0) {
    // At speed 1 and room 100, x runs from -1 to 100.
    motion.dx = -motion.dx;
  }
  if (room_y < 0) {
    PanTurn(motion.y, motion.dy, room_y);
  } else if (motion.y > room_y || motion.y < 0) {
    // With the same room and speed, y runs from -1 to 101, one further than x.
    motion.dy = -motion.dy;
  }
  // Moving comes last, so a turn takes effect in the same step.
  motion.x += motion.dx;
  motion.y += motion.dy;
}

int32_t RandomStart(int32_t random_number, int32_t room) {
  if (room == 0) return 0;
  // The remainder takes the sign of the (non-negative) dividend.
  if (room > 0) return random_number % room;
  // The divisor counts both ends of the range: room -200 has 201 positions, and 32767 gives -4. It
  // is 64-bit because 1 - room could overflow 32 bits.
  return static_cast<int32_t>(-(random_number % (1 - static_cast<int64_t>(room))));
}

}  // namespace mirvak
