// The module's options and its choice of window, as tables of cases.
#include "x11/module_options.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace mirvak {
namespace {

// The vector is taken by value, so the program name goes into this function's own copy and the
// callers' tables stay as they are. The name fills slot 0, as in a real argv, and is counted in
// the size. No null pointer follows the last argument, so the count is the parser's only bound
// here.
OptionsResult Parse(std::vector<const char*> arguments, ModuleOptions* options, std::string* error) {
  arguments.insert(arguments.begin(), "mirvakscr");
  return ParseModuleOptions(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

TEST(ParseModuleOptions, DefaultsAreTheWindowsSaversOnes) {
  ModuleOptions options;
  std::string error;
  // Empty braces make an empty vector: the parser sees the program name alone, and that is a valid
  // command line.
  ASSERT_EQ(Parse({}, &options, &error), OptionsResult::kRun);
  EXPECT_EQ(options.file_path, "");
  EXPECT_EQ(options.view_mode, 2);  // tiled
  EXPECT_EQ(options.invert, 0);
  // 15 seconds in milliseconds; rows in the tables below that set no restore period expect this
  // same 15.
  EXPECT_EQ(options.restore_interval_ms, 15000u);
  EXPECT_EQ(options.root, 0);
  EXPECT_EQ(options.has_window_id, 0);
}

// The rows fill these fields by position, so a field added or moved here means changing every row.
// The restore period is in seconds as typed, while the parsed option holds milliseconds.
struct GoodCase {
  std::vector<const char*> arguments;
  std::string file;
  int32_t view, invert;
  uint32_t restore_seconds;
  int32_t root, has_window;
  uint64_t window;
};

TEST(ParseModuleOptions, ReadsEachOptionWithOneDashOrTwo) {
  const GoodCase cases[] = {
      {{"-file", "/p/a b.jpg"}, "/p/a b.jpg", 2, 0, 15, 0, 0, 0},
      {{"--file", "x.bmp", "--view", "fit"}, "x.bmp", 0, 0, 15, 0, 0, 0},
      {{"-view", "centre"}, "", 1, 0, 15, 0, 0, 0},
      {{"-view", "center"}, "", 1, 0, 15, 0, 0, 0},
      {{"-view", "tile"}, "", 2, 0, 15, 0, 0, 0},
      {{"-view", "grid"}, "", 3, 0, 15, 0, 0, 0},
      {{"-view", "moving"}, "", 4, 0, 15, 0, 0, 0},
      {{"--view", "random", "-invert"}, "", 5, 1, 15, 0, 0, 0},
      {{"-restore", "0"}, "", 2, 0, 0, 0, 0, 0},
      {{"--restore", "4294967"}, "", 2, 0, 4294967, 0, 0, 0},
      {{"-root"}, "", 2, 0, 15, 1, 0, 0},
      {{"-window-id", "0x1a00007"}, "", 2, 0, 15, 0, 1, 0x1a00007},
      {{"--window-id", "4194311"}, "", 2, 0, 15, 0, 1, 4194311},
      {{"-window-id", "0XFFFFFFFF"}, "", 2, 0, 15, 0, 1, 0xFFFFFFFFu},
      // The later of two values counts, as xscreensaver-settings may append one.
      {{"-view", "fit", "-view", "grid", "-restore", "3", "-restore", "7"}, "", 3, 0, 7, 0, 0, 0},
      // A file named like an option is a value, not an option.
      {{"-file", "-root"}, "-root", 2, 0, 15, 0, 0, 0},
  };
  for (const GoodCase& c : cases) {
    // Fresh for each row, so a value set by one row cannot satisfy the next.
    ModuleOptions options;
    std::string error;
    // An assertion, not an expectation: after a refused parse the field checks would say nothing,
    // so the test ends at that row.
    ASSERT_EQ(Parse(c.arguments, &options, &error), OptionsResult::kRun) << c.arguments[0] << " " << error;
    EXPECT_EQ(options.file_path, c.file) << c.arguments[0];
    EXPECT_EQ(options.view_mode, c.view) << c.arguments[0];
    EXPECT_EQ(options.invert, c.invert) << c.arguments[0];
    // The largest accepted value, 4294967, gives 4294967000 ms, just under the 32-bit limit of
    // 4294967296. One second more would pass it, which is why the refusal table holds 4294968.
    EXPECT_EQ(options.restore_interval_ms, c.restore_seconds * 1000u) << c.arguments[0];
    EXPECT_EQ(options.root, c.root) << c.arguments[0];
    EXPECT_EQ(options.has_window_id, c.has_window) << c.arguments[0];
    EXPECT_EQ(options.window_id, c.window) << c.arguments[0];
  }
}

// Parsing goes from left to right and stops at the help option, so the unknown "-bogus" after it
// is never reported. In the last call a valid "-view fit" is passed over first. Only the result is
// checked, so the options and the error text can be shared between the calls.
TEST(ParseModuleOptions, HelpWinsOverWhatFollows) {
  ModuleOptions options;
  std::string error;
  EXPECT_EQ(Parse({"-help"}, &options, &error), OptionsResult::kHelp);
  EXPECT_EQ(Parse({"--help", "-bogus"}, &options, &error), OptionsResult::kHelp);
  EXPECT_EQ(Parse({"-view", "fit", "-h"}, &options, &error), OptionsResult::kHelp);
}

TEST(ParseModuleOptions, RefusesBadOptionsWithOneLineSayingWhy) {
  // Numbers must match as a whole: strtoul alone would skip the blank in " 12" and stop quietly at
  // the letters of "12ab". 0x100000000 is one above the largest window id accepted. A view is
  // chosen by its exact lower-case name, so "5" is refused although random is stored as 5.
  // "-invert" takes no value, which leaves "yes" as a stray word like "picture.bmp".
  const std::vector<std::vector<const char*>> cases = {
      {"-bogus"},
      {"picture.bmp"},
      {"-"},
      {"---file", "x"},
      {"-file"},
      {"-view"},
      {"-view", "stretch"},
      {"-view", "Fit"},
      {"-view", "5"},
      {"-restore", "-1"},
      {"-restore", "4294968"},  // its milliseconds would not fit 32 bits
      {"-restore", "1.5"},
      {"-restore", ""},
      {"-restore", "99999999999999999999"},
      {"-window-id", "0"},
      {"-window-id", "0x"},
      {"-window-id", "0x100000000"},
      {"-window-id", "12ab"},
      {"-window-id", " 12"},
      {"-invert", "yes"},
  };
  for (const auto& arguments : cases) {
    ModuleOptions options;
    std::string error;
    EXPECT_EQ(Parse(arguments, &options, &error), OptionsResult::kUsageError) << arguments[0];
    EXPECT_FALSE(error.empty()) << arguments[0];
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(ModuleHelp, ListsEveryOption) {
  const std::string help = ModuleHelpText();
  const std::string usage = ModuleUsageLine();
  // An option added to the parser belongs in this list too, and in both texts.
  for (const char* option : {"-file", "-view", "-invert", "-restore", "-duration", "-delay", "-fps", "-root",
                             "-window", "-window-id", "-visual", "-install", "-mono", "-pair", "-help"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(usage.rfind("usage: mirvakscr ", 0), 0u);
}

// The window is 0 where the source carries no id, as for the root window and the module's own. The
// last field says whether a message for the user is expected.
struct ChoiceCase {
  int32_t has_window_id;
  uint64_t window_id;
  int32_t root;
  const char* daemon_window;
  WindowSource source;
  uint64_t window;
  bool note;
};

TEST(ChooseWindow, GivenWindowThenDaemonsThenRootThenOwn) {
  // The first row sets all three sources, and the given window wins. An unset or empty daemon
  // window is passed over silently. One that does not parse, such as "garbage" or "0x" with no
  // digits, is passed over too but leaves a note, and the choice falls to the root or own window.
  const ChoiceCase cases[] = {
      {1, 0x400007, 1, "0x600001", WindowSource::kGivenWindow, 0x400007, false},
      {1, 0x400007, 0, nullptr, WindowSource::kGivenWindow, 0x400007, false},
      {0, 0, 1, "0x600001", WindowSource::kDaemonWindow, 0x600001, false},
      {0, 0, 0, "6291457", WindowSource::kDaemonWindow, 6291457, false},
      {0, 0, 1, nullptr, WindowSource::kRootWindow, 0, false},
      {0, 0, 1, "", WindowSource::kRootWindow, 0, false},
      {0, 0, 1, "garbage", WindowSource::kRootWindow, 0, true},
      {0, 0, 0, nullptr, WindowSource::kOwnWindow, 0, false},
      {0, 0, 0, "0x", WindowSource::kOwnWindow, 0, true},
  };
  for (const ChoiceCase& c : cases) {
    ModuleOptions options;
    // The fields are set directly, not parsed, so a failure here points at the choice and not at
    // the parser.
    options.has_window_id = c.has_window_id;
    options.window_id = c.window_id;
    options.root = c.root;
    std::string note;
    const WindowChoice choice = ChooseWindow(options, c.daemon_window, &note);
    // Tells the unset rows from the one with an empty string, which prints as nothing.
    const char* label = c.daemon_window != nullptr ? c.daemon_window : "(unset)";
    EXPECT_EQ(choice.source, c.source) << label;
    EXPECT_EQ(choice.window, c.window) << label;
    EXPECT_EQ(!note.empty(), c.note) << label;
  }
}

// The options every XScreenSaver hack takes, as users write them on a programs line.
TEST(ParseModuleOptions, TakesTheHacksStandardOptions) {
  struct Case {
    std::vector<const char*> arguments;
    uint32_t delay, restore_seconds;
    int32_t fps, root, mono, pair, install;
    std::string visual;
  };
  // The delay is in microseconds and the duration in seconds. Where two options set the same
  // field, the later counts: "-root -window" ends with root 0, the reverse with 1. The longest
  // delay, 3600000000, is one hour; it fits 32 bits only unsigned.
  const Case cases[] = {
      {{"--root", "--fps"}, 50000, 15, 1, 1, 0, 0, 0, ""},
      {{"-fps", "-no-fps"}, 50000, 15, 0, 0, 0, 0, 0, ""},
      {{"--no-fps", "-fps"}, 50000, 15, 1, 0, 0, 0, 0, ""},
      {{"-root", "-window"}, 50000, 15, 0, 0, 0, 0, 0, ""},
      {{"-window", "-root"}, 50000, 15, 0, 1, 0, 0, 0, ""},
      {{"-delay", "20000"}, 20000, 15, 0, 0, 0, 0, 0, ""},
      {{"--delay", "0"}, 0, 15, 0, 0, 0, 0, 0, ""},
      {{"-delay", "3600000000"}, 3600000000u, 15, 0, 0, 0, 0, 0, ""},
      {{"-duration", "120"}, 50000, 120, 0, 0, 0, 0, 0, ""},
      {{"-duration", "0"}, 50000, 0, 0, 0, 0, 0, 0, ""},
      // The old name and the hacks' name are one option: the later counts.
      {{"-restore", "9", "--duration", "30"}, 50000, 30, 0, 0, 0, 0, 0, ""},
      {{"-duration", "30", "-restore", "9"}, 50000, 9, 0, 0, 0, 0, 0, ""},
      {{"-mono", "--pair"}, 50000, 15, 0, 0, 1, 1, 0, ""},
      {{"-install"}, 50000, 15, 0, 0, 0, 0, 1, ""},
      {{"-install", "-noinstall"}, 50000, 15, 0, 0, 0, 0, 0, ""},
      {{"-visual", "TrueColor"}, 50000, 15, 0, 0, 0, 0, 0, "TrueColor"},
      {{"--visual", "0x21"}, 50000, 15, 0, 0, 0, 0, 0, "0x21"},
  };
  for (const Case& c : cases) {
    ModuleOptions options;
    std::string error;
    // Many rows begin with the same option, so the label joins the first and last words.
    const std::string label = std::string(c.arguments[0]) + " " + c.arguments.back();
    ASSERT_EQ(Parse(c.arguments, &options, &error), OptionsResult::kRun) << label << ": " << error;
    EXPECT_EQ(options.delay_microseconds, c.delay) << label;
    EXPECT_EQ(options.restore_interval_ms, c.restore_seconds * 1000u) << label;
    EXPECT_EQ(options.fps, c.fps) << label;
    EXPECT_EQ(options.root, c.root) << label;
    EXPECT_EQ(options.mono, c.mono) << label;
    EXPECT_EQ(options.pair, c.pair) << label;
    EXPECT_EQ(options.install_colormap, c.install) << label;
    EXPECT_EQ(options.visual, c.visual) << label;
  }
  // Never given to the parser: the defaults must come from the type itself, for code that builds
  // one without parsing.
  ModuleOptions defaults;
  EXPECT_EQ(defaults.delay_microseconds, 50000u);
  EXPECT_EQ(defaults.fps, 0);
}

TEST(ParseModuleOptions, RefusesBadStandardOptionValues) {
  const std::vector<std::vector<const char*>> cases = {
      {"-delay"},           {"-delay", "-1"},  {"-delay", "3600000001"}, {"-delay", "50ms"},
      {"-duration"},        {"-duration", "4294968"}, {"-duration", "1e3"}, {"-visual"},
      {"-fps", "on"},       {"-nofps-please"},
  };
  for (const auto& arguments : cases) {
    ModuleOptions options;
    std::string error;
    EXPECT_EQ(Parse(arguments, &options, &error), OptionsResult::kUsageError) << arguments[0];
    // Each row ends with the word at fault, and the message must quote it. For "-delay" with its
    // value missing, that word is the option itself.
    EXPECT_NE(error.find(arguments.back()), std::string::npos) << error;
  }
}

TEST(DissolveIntervalMs, RoundsTheDelayToTheNearestMillisecond) {
  // Halves round up: 20499 gives 20 and 20500 gives 21. Delays under 500 microseconds become 0, so
  // 0 is a valid interval. The last row is the longest delay the parser accepts.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {50000, 50}, {0, 0}, {499, 0}, {500, 1}, {20499, 20}, {20500, 21}, {3600000000u, 3600000},
  };
  for (const auto& c : cases) EXPECT_EQ(DissolveIntervalMs(c.first), c.second) << c.first;
}

TEST(ExpandHome, ReplacesALeadingTildeOnly) {
  const passwd* me = getpwuid(getuid());
  ASSERT_NE(me, nullptr);
  // Copied at once, because getpwuid and getpwnam may return the same static storage and the
  // lookup of root below could overwrite this entry.
  const std::string my_home = me->pw_dir;
  const passwd* root = getpwnam("root");
  ASSERT_NE(root, nullptr);
  const std::string root_home = root->pw_dir;
  struct Case {
    const char* path;
    const char* home_env;
    std::string expected;
  };
  // The joint never doubles a slash: "~/a" with the home "/" gives "/a", and "~/" with "/home/me/"
  // keeps one. "~root" ignores $HOME and uses the password database. An unknown user's path comes
  // back unchanged, as does a tilde anywhere but at the start.
  const Case cases[] = {
      {"~/Pictures", "/home/me", "/home/me/Pictures"},
      {"~", "/home/me", "/home/me"},
      {"~/", "/home/me/", "/home/me/"},
      {"~/a", "/", "/a"},
      // No $HOME, or an empty one: the password database's home of the user.
      {"~/Pictures", nullptr, my_home + "/Pictures"},
      {"~/Pictures", "", my_home + "/Pictures"},
      {"~root/x y.jpg", "/home/me", root_home + "/x y.jpg"},
      {"~root", "/home/me", root_home},
      {"~no-such-user-here/x", "/home/me", "~no-such-user-here/x"},
      {"/p/~/x", "/home/me", "/p/~/x"},
      {"a~b", "/home/me", "a~b"},
      {"", "/home/me", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandHome(c.path, c.home_env), c.expected)
        << c.path << " with HOME " << (c.home_env != nullptr ? c.home_env : "(unset)");
  }
}

}  // namespace
}  // namespace mirvak
