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

void NextBouncePosition(Motion& motion, int32_t picture_width, int32_t picture_height,
                        int32_t window_width, int32_t window_height) {
  const int32_t room_x = window_width - picture_width;
  const int32_t room_y = window_height - picture_height;
  if (motion.x >= room_x || motion.x < 0) motion.dx = -motion.dx;
  if (motion.y > room_y || motion.y < 0) motion.dy = -motion.dy;
  motion.x += motion.dx;
  motion.y += motion.dy;
}

int32_t RandomStart(int32_t random_number, int32_t room) {
  if (room == 0) return 0;
  // The remainder takes the sign of the (non-negative) dividend.
  return random_number % room;
}

}  // namespace mirvak
