// The progress bar: a carriage return and the redrawn line, never on a pipe or a file.
#include "tools/mirvak/progress_bar.h"

#include <cmath>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace mirvak::tool {

namespace {

// "0:07", "12:30", "1:02:03".
std::string Duration(int64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

}  // namespace

std::string ProgressLine(int64_t done, int64_t total, int32_t bar_width, double elapsed_seconds) {
  if (total < 0) total = 0;
  if (done < 0) done = 0;
  if (done > total) done = total;
  const int64_t filled = total > 0 ? done * bar_width / total : bar_width;
  std::string line = "[";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(bar_width - filled), '.');
  const std::string total_text = std::to_string(total);
  std::string done_text = std::to_string(done);
  // The count is right-aligned to the total's width, so the line keeps its length.
  done_text.insert(0, total_text.size() - done_text.size(), ' ');
  const int64_t percent = total > 0 ? done * 100 / total : 100;
  std::string percent_text = std::to_string(percent) + "%";
  percent_text.insert(0, 4 - percent_text.size(), ' ');
  // The time left at the pace so far, rounded up to whole seconds; unknown before the
  // first step is done.
  std::string left = "--:--";
  if (done > 0 && elapsed_seconds >= 0) {
    const double seconds = elapsed_seconds * static_cast<double>(total - done) / static_cast<double>(done);
    left = Duration(static_cast<int64_t>(std::ceil(seconds)));
  }
  return line + "] " + done_text + "/" + total_text + " " + percent_text + ", " + left + " left";
}

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

ProgressBar::ProgressBar(std::FILE* stream, int64_t total)
    : stream_(stream),
      total_(total),
      shown_(total >= kMinSteps && IsTerminal(stream)),
      started_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Show(int64_t done) {
  if (!shown_ || finished_) return;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  std::string line = ProgressLine(done, total_, kBarWidth, elapsed);
  // Spaces cover what a longer line before it left on the screen.
  const size_t length = line.size();
  if (length < longest_) line.append(longest_ - length, ' ');
  if (length > longest_) longest_ = length;
  std::fprintf(stream_, "\r%s", line.c_str());
  std::fflush(stream_);
}

void ProgressBar::Finish() {
  if (!shown_ || finished_) return;
  finished_ = true;
  std::fputc('\n', stream_);
  std::fflush(stream_);
}

}  // namespace mirvak::tool
