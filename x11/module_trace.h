// The moments a test needs to send a signal at: with MIRVAKSCR_TEST_TRACE set in the
// environment, the module writes "mirvakscr: trace: WHAT" lines to its standard error
// as it begins and ends the long parts of its work.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace mirvak {

inline bool& ModuleTraceOn() {
  static bool on = false;
  return on;
}

inline void ModuleTrace(const char* what) {
  if (!ModuleTraceOn()) return;
  char line[96];
  const int length = std::snprintf(line, sizeof line, "mirvakscr: trace: %s\n", what);
  if (length <= 0) return;
  const size_t size = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, size);
}

}  // namespace mirvak
