#include "saver/view_geometry.h"

#include <cstdint>

namespace mirvak {

DrawRect FitRectangle(int32_t picture_width, int32_t picture_height,
                      int32_t window_width, int32_t window_height) {
  DrawRect r;
  if (picture_width <= 0 || picture_height <= 0) return r;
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
    motion.dx = -motion.dx;
  }
  if (room_y < 0) {
    PanTurn(motion.y, motion.dy, room_y);
  } else if (motion.y > room_y || motion.y < 0) {
    motion.dy = -motion.dy;
  }
  motion.x += motion.dx;
  motion.y += motion.dy;
}

int32_t RandomStart(int32_t random_number, int32_t room) {
  if (room == 0) return 0;
  // The remainder takes the sign of the (non-negative) dividend.
  if (room > 0) return random_number % room;
  return static_cast<int32_t>(-(random_number % (1 - static_cast<int64_t>(room))));
}

}  // namespace mirvak
