// The progress bar: a carriage return and the redrawn line, never on a pipe or a file.
#include "tools/mirvak/progress_bar.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace mirvak::tool {

std::string ProgressLine(int64_t done, int64_t total, int32_t bar_width) {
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
  return line + "] " + done_text + "/" + total_text;
}

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

ProgressBar::ProgressBar(std::FILE* stream, int64_t total)
    : stream_(stream), total_(total), shown_(total >= kMinSteps && IsTerminal(stream)) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Show(int64_t done) {
  if (!shown_ || finished_) return;
  std::fprintf(stream_, "\r%s", ProgressLine(done, total_, kBarWidth).c_str());
  std::fflush(stream_);
}

void ProgressBar::Finish() {
  if (!shown_ || finished_) return;
  finished_ = true;
  std::fputc('\n', stream_);
  std::fflush(stream_);
}

}  // namespace mirvak::tool
