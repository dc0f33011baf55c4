/*
 * Counts frames and their busy time over windows of at least one second, then turns the totals
 * into the frame-rate and load texts.
 */
#include "x11/fps_meter.h"

#include <cstdio>

namespace mirvak {

void FpsMeter::Frame(int64_t now_us, int64_t busy_us) {
  if (!started_) {
    // The first frame opens the first second; its work was done before it.
    started_ = true;
    window_start_us_ = now_us;
    return;
  }
  ++frames_;
  if (busy_us > 0) busy_us_ += busy_us;
  const int64_t elapsed = now_us - window_start_us_;
  if (elapsed < 1000000) return;
  // The window closes only on a frame, so the real elapsed time divides: 30 frames in 1200000 us
  // give 25.0, not 30.
  const double fps = static_cast<double>(frames_) * 1e6 / static_cast<double>(elapsed);
  double load = static_cast<double>(busy_us_) * 100.0 / static_cast<double>(elapsed);
  if (load > 100.0) load = 100.0;
  char text[64];
  std::snprintf(text, sizeof text, "FPS: %.1f", fps);
  fps_line_ = text;
  std::snprintf(text, sizeof text, "Load: %.1f%%", load);
  load_line_ = text;
  // The closing frame was counted above, so it only marks the next window's start.
  window_start_us_ = now_us;
  frames_ = 0;
  busy_us_ = 0;
}

}  // namespace mirvak
