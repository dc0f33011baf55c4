// A one-line progress bar on standard error, drawn only when that is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mirvak::tool {

// The bar for done of total after elapsed_seconds:
// "[#####...............]  25/100  25%, 0:03 left", bar_width cells of '#' (the done
// part, rounded down) and '.', the whole percentage, and the time left at the pace so
// far ("--:--" before the first step); done is clamped to 0..total.
std::string ProgressLine(int64_t done, int64_t total, int32_t bar_width, double elapsed_seconds);

class ProgressBar {
 public:
  // Shown on stream only when it is a terminal and there are at least kMinSteps steps.
  ProgressBar(std::FILE* stream, int64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Redraws the line with done steps finished.
  void Show(int64_t done);
  // Ends the line (the next text starts on a fresh one).
  void Finish();
  bool shown() const { return shown_; }

  static constexpr int64_t kMinSteps = 10;
  static constexpr int32_t kBarWidth = 30;

 private:
  std::FILE* stream_;
  int64_t total_;
  bool shown_;
  bool finished_ = false;
  std::chrono::steady_clock::time_point started_;
  size_t longest_ = 0;
};

// Whether the stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

}  // namespace mirvak::tool
