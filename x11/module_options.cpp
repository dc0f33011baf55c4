/*
 * Reads the module's command line into a ModuleOptions and works out what depends on it: the
 * dissolve's interval, the folder behind a leading tilde, the window to draw on. Parsing walks the
 * arguments once from left to right, so the last of repeated or opposing options stands, and the
 * first bad argument ends it with one message. The number and window id readers refuse the whole
 * text for one wrong character and write their output only on success. ParseWindowId serves both
 * -window-id and the daemon's variable; a bad value is a usage error in the first and only a note
 * in the second.
 */
#include "x11/module_options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>

namespace mirvak {
namespace {

struct ViewName {
  const char* name;
  int32_t view_mode;
};

// The -view names; "center" is accepted for those who spell it so.
constexpr ViewName kViewNames[] = {
    {"fit", kViewFit},   {"centre", kViewCentred}, {"center", kViewCentred}, {"tile", kViewTiled},
    {"grid", kViewGrid}, {"moving", kViewMoving},  {"random", kViewRandom},
};

// The option's name without its one or two leading dashes, or null for an argument
// that is not an option.
const char* OptionName(const char* argument) {
  // For "-" and "--" the name left over is empty, so both count as non-options. At most two dashes
  // go: "---fps" leaves "-fps", which no option matches.
  if (argument[0] != '-') return nullptr;
  const char* name = argument[1] == '-' ? argument + 2 : argument + 1;
  return name[0] != '\0' ? name : nullptr;
}

// A decimal count of at most max_value: digits only, no sign, no blanks.
int32_t ParseCount(const char* text, uint32_t max_value, uint32_t* value) {
  // Without this check an empty text would pass the loop untouched and read as 0.
  if (text[0] == '\0') return 0;
  uint64_t number = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    number = number * 10 + static_cast<uint64_t>(*p - '0');
    // Checked after each digit, so number is at most max_value before the next multiplication and
    // the 64-bit sum cannot overflow, however long the text is.
    if (number > max_value) return 0;
  }
  *value = static_cast<uint32_t>(number);
  return 1;
}

// The options without a value: each sets one field.
struct FlagOption {
  const char* name;
  // A pointer to the member, so one table row can name the field to set and the parser needs no
  // branch for each flag.
  int32_t ModuleOptions::*field;
  int32_t value;
};

// Opposite flags share a field with different values: after "-fps -no-fps" fps is 0. "window"
// clears the field that -root sets, so the later of those two wins as well.
constexpr FlagOption kFlagOptions[] = {
    {"window", &ModuleOptions::root, 0},
    {"fps", &ModuleOptions::fps, 1},
    {"no-fps", &ModuleOptions::fps, 0},
    {"install", &ModuleOptions::install_colormap, 1},
    {"noinstall", &ModuleOptions::install_colormap, 0},
    {"mono", &ModuleOptions::mono, 1},
    {"pair", &ModuleOptions::pair, 1},
};

const FlagOption* FindFlag(const char* name) {
  for (const FlagOption& flag : kFlagOptions) {
    if (std::strcmp(name, flag.name) == 0) return &flag;
  }
  return nullptr;
}

}  // namespace

// Adding 500 before the division rounds to the nearest: 499 gives 0, 500 gives 1 and 50000 gives
// 50. The sum is taken in 64 bits because a delay near the top of 32 bits would wrap.
uint32_t DissolveIntervalMs(uint32_t delay_microseconds) {
  return static_cast<uint32_t>((static_cast<uint64_t>(delay_microseconds) + 500) / 1000);
}

std::string ExpandHome(const std::string& path, const char* home_env) {
  if (path.empty() || path[0] != '~') return path;
  const size_t slash = path.find('/');
  // For "~ann/pics" the slash is at 4, so name is "ann" and rest is "/pics". For "~/x" name is
  // empty, and for "~ann" the rest is empty.
  const std::string name = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
  std::string home;
  // The environment's home stands only for the user's own "~"; a named user is looked up in the
  // database even when home_env is set.
  if (name.empty() && home_env != nullptr && home_env[0] != '\0') {
    home = home_env;
  } else {
    // getpwuid_r and getpwnam_r with a buffer of our own: the module has no threads,
    // but the plain forms' static entry would be another caller's too.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size, hence the fallback.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    const int failed = name.empty()
                           ? getpwuid_r(getuid(), &entry, &buffer[0], buffer.size(), &found)
                           : getpwnam_r(name.c_str(), &entry, &buffer[0], buffer.size(), &found);
    // The lookups return 0 with found left null for a name that has no entry, so both have to be
    // tested.
    if (failed != 0 || found == nullptr || found->pw_dir == nullptr) return path;
    // pw_dir points into buffer, so the text is copied into home before buffer goes out of scope.
    home = found->pw_dir;
  }
  // "~/x" with a home of "/" is "/x", not "//x".
  if (!rest.empty() && !home.empty() && home.back() == '/') home.pop_back();
  // Reached when the database's home is an empty string and the path was a bare "~"; the result
  // would otherwise be an empty path.
  if (home.empty() && rest.empty()) return "/";
  return home + rest;
}

bool ParseWindowId(const char* text, uint64_t* window) {
  if (text == nullptr) return false;
  int base = 10;
  const char* p = text;
  // Only this prefix changes the base. A plain leading zero does not mean octal: "010" is 10,
  // while "0x1c00007" is 29360135.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  // Refuses an empty text and also "0x" with nothing after it.
  if (*p == '\0') return false;
  uint64_t number = 0;
  for (; *p != '\0'; ++p) {
    int digit = -1;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    else if (base == 16 && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    else if (base == 16 && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    if (digit < 0) return false;
    number = number * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Keeps number within 32 bits before each further digit, so the 64-bit product cannot
    // overflow.
    if (number > 0xFFFFFFFFu) return false;
  }
  if (number == 0) return false;
  *window = number;
  return true;
}

// Starts from the defaults, so nothing of an earlier parse remains in options. After a usage
// error, options still holds whatever was read before the bad argument.
OptionsResult ParseModuleOptions(int argc, const char* const* argv, ModuleOptions* options,
                                 std::string* error) {
  *options = ModuleOptions{};
  error->clear();
  for (int i = 1; i < argc; ++i) {
    const char* name = OptionName(argv[i]);
    if (name == nullptr) {
      *error = std::string("unexpected argument \"") + argv[i] + "\"";
      return OptionsResult::kUsageError;
    }
    // Help returns at once, so the arguments after it are not checked; a bad argument before it
    // has already ended the parse.
    if (std::strcmp(name, "help") == 0 || std::strcmp(name, "h") == 0) return OptionsResult::kHelp;
    if (std::strcmp(name, "invert") == 0) {
      options->invert = 1;
      continue;
    }
    if (std::strcmp(name, "root") == 0) {
      options->root = 1;
      continue;
    }
    const FlagOption* flag = FindFlag(name);
    if (flag != nullptr) {
      options->*(flag->field) = flag->value;
      continue;
    }
    // An option with a value has to be named here and also have its branch below; a name missing
    // here is reported as unknown.
    const bool takes_value = std::strcmp(name, "file") == 0 || std::strcmp(name, "view") == 0 ||
                             std::strcmp(name, "restore") == 0 ||
                             std::strcmp(name, "duration") == 0 ||
                             std::strcmp(name, "delay") == 0 ||
                             std::strcmp(name, "visual") == 0 ||
                             std::strcmp(name, "window-id") == 0 ||
                             std::strcmp(name, "display") == 0;
    if (!takes_value) {
      *error = std::string("unknown option \"") + argv[i] + "\"";
      return OptionsResult::kUsageError;
    }
    if (i + 1 >= argc) {
      *error = std::string("option \"") + argv[i] + "\" needs a value";
      return OptionsResult::kUsageError;
    }
    // The next argument is taken as it stands, even with a leading dash: "-file -root" makes
    // "-root" the path. Stepping i keeps the loop from reading the value as an option.
    const char* value = argv[++i];
    if (std::strcmp(name, "file") == 0) {
      options->file_path = value;
    } else if (std::strcmp(name, "display") == 0) {
      options->display_name = value;
    } else if (std::strcmp(name, "view") == 0) {
      bool known = false;
      for (const ViewName& view : kViewNames) {
        if (std::strcmp(value, view.name) == 0) {
          options->view_mode = view.view_mode;
          known = true;
        }
      }
      if (!known) {
        *error = std::string("-view takes fit, centre, tile, grid, moving or random, not \"") +
                 value + "\"";
        return OptionsResult::kUsageError;
      }
    } else if (std::strcmp(name, "restore") == 0 || std::strcmp(name, "duration") == 0) {
      uint32_t seconds = 0;
      // The range in the message is written out by hand, so it has to change together with
      // kLargestRestoreSeconds. In milliseconds 4294967 seconds is 4294967000, which still fits 32
      // bits; one second more does not.
      if (ParseCount(value, kLargestRestoreSeconds, &seconds) == 0) {
        *error = std::string("-") + name + " takes whole seconds from 0 to 4294967, not \"" +
                 value + "\"";
        return OptionsResult::kUsageError;
      }
      options->restore_interval_ms = SecondsToMilliseconds(seconds);
    } else if (std::strcmp(name, "delay") == 0) {
      // Parsed straight into the field, which keeps its former value when the text is refused.
      if (ParseCount(value, kMaxDelayMicroseconds, &options->delay_microseconds) == 0) {
        *error = std::string("-delay takes whole microseconds from 0 to 3600000000, not \"") +
                 value + "\"";
        return OptionsResult::kUsageError;
      }
    } else if (std::strcmp(name, "visual") == 0) {
      options->visual = value;
    } else {
      // Only window-id is left here. A new name added to takes_value without a branch of its own
      // would have its value read as a window id.
      if (!ParseWindowId(value, &options->window_id)) {
        *error = std::string("-window-id takes a window id, not \"") + value + "\"";
        return OptionsResult::kUsageError;
      }
      options->has_window_id = 1;
    }
  }
  return OptionsResult::kRun;
}

const char* ModuleUsageLine() {
  return "usage: mirvakscr [-file PATH] [-view fit|centre|tile|grid|moving|random] [-invert]"
         " [-duration|-restore SECONDS] [-delay MICROSECONDS] [-fps] [-root] [-window] [-window-id ID]"
         " [-display NAME] [-visual NAME] [-install] [-mono] [-pair] [-help]";
}

// The defaults quoted in the text repeat the initialisers of ModuleOptions and must be changed
// with them, 15 seconds there being 15000 milliseconds.
const char* ModuleHelpText() {
  return "mirvakscr: a picture that dissolves into its own edges, for XScreenSaver.\n"
         "\n"
         "  -file PATH         the picture, or a folder of pictures shown in turn\n"
         "                     (default: the built-in sample picture)\n"
         "  -view METHOD       fit, centre, tile, grid, moving or random (default: tile)\n"
         "  -invert            show the picture colour-inverted\n"
         "  -duration SECONDS  restore the picture after this many seconds, 0 never\n"
         "                     (default: 15; -restore is the same)\n"
         "  -delay USECS       microseconds between two dissolve steps (default: 50000)\n"
         "  -fps               show the frame rate and load in a corner; -no-fps not\n"
         "  -root              draw on the root window\n"
         "  -window            draw in a window of its own (the default)\n"
         "  -window-id ID      draw on this window (decimal or 0x hexadecimal)\n"
         "  -display NAME      the X display (default: $DISPLAY)\n"
         "  -visual NAME, -install, -noinstall, -mono, -pair\n"
         "                     accepted as every hack accepts them; the module draws\n"
         "                     true colour with the visual of its window, in one window\n"
         "  -help              this text\n"
         "\n"
         "Options may start with one dash or two. Without -window-id the module draws on\n"
         "the window in $XSCREENSAVER_WINDOW, else on the root with -root, else in a\n"
         "window of its own that closes on q, Escape or the window manager's close.\n";
}

WindowChoice ChooseWindow(const ModuleOptions& options, const char* daemon_window,
                          std::string* note) {
  note->clear();
  // Returns before the daemon's value is looked at, so a malformed one leaves no note when
  // -window-id was given.
  if (options.has_window_id != 0) return {WindowSource::kGivenWindow, options.window_id};
  if (daemon_window != nullptr && daemon_window[0] != '\0') {
    // A bad value falls through to the choices below: "abc" with -root gives the root window and a
    // note.
    uint64_t window = 0;
    if (ParseWindowId(daemon_window, &window)) return {WindowSource::kDaemonWindow, window};
    *note = std::string("XSCREENSAVER_WINDOW=\"") + daemon_window + "\" is not a window id; ignored";
  }
  if (options.root != 0) return {WindowSource::kRootWindow, 0};
  return {WindowSource::kOwnWindow, 0};
}

}  // namespace mirvak
