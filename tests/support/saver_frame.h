// What the saver's tests place a saver on: a frame of 32-bit pixels of its own, black at
// first, and the options of a method and a restore interval.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "saver/frame_composer.h"
#include "saver/saver_animation.h"

namespace mirvak::testing {

struct Frame {
  Frame(int32_t width, int32_t height)
      : pixels(static_cast<size_t>(width) * height, 0u), buffer{pixels.data(), width, height, width} {}
  // Whether the pixel at (x, y) is other than black.
  bool Lit(int32_t x, int32_t y) const { return (pixels[static_cast<size_t>(y) * buffer.width + x] & 0xFFFFFF) != 0; }
  std::vector<uint32_t> pixels;
  FrameBuffer buffer;
};

inline SaverOptions Options(int32_t view_mode, uint32_t restore_interval_ms) {
  SaverOptions options;
  options.view_mode = view_mode;
  options.restore_interval_ms = restore_interval_ms;
  return options;
}

}  // namespace mirvak::testing
