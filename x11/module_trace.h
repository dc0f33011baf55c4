// The moments a test needs to send a signal at: with MIRVAKSCR_TEST_TRACE set in the
// environment, the module writes "mirvakscr: trace: WHAT" lines to its standard error
// as it begins and ends the long parts of its work.
#pragma once

#include <unistd.h>

#include <cstring>

namespace mirvak {

inline bool& ModuleTraceOn() {
  static bool on = false;
  return on;
}

inline void ModuleTrace(const char* what) {
  if (!ModuleTraceOn()) return;
  char line[96] = "mirvakscr: trace: ";
  std::strncat(line, what, sizeof line - std::strlen(line) - 2);
  std::strcat(line, "\n");
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, std::strlen(line));
}

}  // namespace mirvak
