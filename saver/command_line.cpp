/*
 * Reads the command line in one pass from left to right: the switch letter sets the mode, the
 * digits after it give the window, and whatever follows them is ignored.
 */
#include "saver/command_line.h"

namespace mirvak {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* p) {
  // The terminating zero is not a blank, so the loop stops there.
  while (IsBlank(*p)) {
    ++p;
  }
  return p;
}

// Reads the optional window handle that follows a switch letter.
void ReadWindow(const char* p, SaverCommand* command) {
  p = SkipBlanks(p);
  if (*p == ':') {
    p = SkipBlanks(p + 1);
  }
  // Without a digit, as in "/p" or "/p:", has_window stays 0 and the mode stands.
  if (*p < '0' || *p > '9') {
    return;
  }
  // Arithmetic modulo 2^32 keeps exactly the low 32 bits of a longer number.
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') {
    // For 4294967298 the last step is 4294967290 + 8, which wraps to 2.
    value = value * 10u + static_cast<uint32_t>(*p - '0');
    ++p;
  }
  command->has_window = 1;
  command->window = value;
}

}  // namespace

SaverCommand ParseSaverCommandLine(const char* command_line) {
  SaverCommand command{SaverMode::kConfigure, 0, 0, 0};
  if (command_line == nullptr) {
    return command;
  }
  const char* p = SkipBlanks(command_line);
  if (*p != '/' && *p != '-') {
    return command;
  }
  ++p;
  switch (*p) {
    case 's':
    case 'S':
      command.mode = SaverMode::kFullScreen;
      break;
    case 'p':
    case 'P':
      command.mode = SaverMode::kPreview;
      break;
    case 'a':
    case 'A':
      command.mode = SaverMode::kPassword;
      break;
    case 'c':
    case 'C':
      command.configure_switch = 1;
      break;
    default:
      // Returns before ReadWindow, so "/x 12" yields no window.
      return command;
  }
  ReadWindow(p + 1, &command);
  return command;
}

}  // namespace mirvak
