// The frame rate and load that -fps shows, as XScreenSaver's hacks show them: frames a
// second and the share of the time spent working on them, over each second.
#pragma once

#include <cstdint>
#include <string>

namespace mirvak {

class FpsMeter {
 public:
  // A frame shown at now_us (a monotonic clock, microseconds) after busy_us of work.
  // Once a second or more has passed since the first frame counted, the lines are
  // made again from the frames and the work since then.
  void Frame(int64_t now_us, int64_t busy_us);
  // "FPS: 20.0" and "Load: 12.5%"; empty until the first second is over.
  const std::string& FpsLine() const { return fps_line_; }
  const std::string& LoadLine() const { return load_line_; }

 private:
  bool started_ = false;
  int64_t window_start_us_ = 0;
  int64_t frames_ = 0;
  int64_t busy_us_ = 0;
  std::string fps_line_;
  std::string load_line_;
};

}  // namespace mirvak
