// The saver's command line, as Windows and users write it.
#include "saver/command_line.h"

#include <gtest/gtest.h>

namespace mirvak {
namespace {

struct CommandLineCase {
  const char* text;
  SaverMode mode;
  int has_window;
  uint32_t window;
  int configure_switch;
};

// Test names show the command line itself.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ParseCommandLine, GivesModeAndWindow) {
  const CommandLineCase c = GetParam();
  const SaverCommand command = ParseSaverCommandLine(c.text);
  EXPECT_EQ(command.mode, c.mode) << '"' << c.text << '"';
  EXPECT_EQ(command.has_window, c.has_window) << '"' << c.text << '"';
  EXPECT_EQ(command.window, c.window) << '"' << c.text << '"';
  EXPECT_EQ(command.configure_switch, c.configure_switch) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ParseCommandLine,
    ::testing::Values(
        // No argument: the dialog without an owner.
        CommandLineCase{"", SaverMode::kConfigure, 0, 0, 0},
        CommandLineCase{"   ", SaverMode::kConfigure, 0, 0, 0},
        // Full screen, in every spelling.
        CommandLineCase{"/s", SaverMode::kFullScreen, 0, 0, 0},
        CommandLineCase{"/S", SaverMode::kFullScreen, 0, 0, 0},
        CommandLineCase{"-s", SaverMode::kFullScreen, 0, 0, 0},
        CommandLineCase{"  -S  ", SaverMode::kFullScreen, 0, 0, 0},
        // Preview with the parent after a space or a colon.
        CommandLineCase{"/p 1234", SaverMode::kPreview, 1, 1234, 0},
        CommandLineCase{"/P:1234", SaverMode::kPreview, 1, 1234, 0},
        CommandLineCase{"-p\t987", SaverMode::kPreview, 1, 987, 0},
        CommandLineCase{"/p: 55", SaverMode::kPreview, 1, 55, 0},
        CommandLineCase{"/p", SaverMode::kPreview, 0, 0, 0},
        CommandLineCase{"/p:", SaverMode::kPreview, 0, 0, 0},
        CommandLineCase{"/p x12", SaverMode::kPreview, 0, 0, 0},
        // A 64-bit control panel's handle: only the low 32 bits count.
        CommandLineCase{"/p 4294967297", SaverMode::kPreview, 1, 1, 0},
        CommandLineCase{"/p 18446744073709551615", SaverMode::kPreview, 1, 0xFFFFFFFFu, 0},
        CommandLineCase{"/p 123456789012345678901234567890", SaverMode::kPreview, 1, 1312754386u, 0},
        // Configuration: owned by the given window, or by the foreground one.
        CommandLineCase{"/c", SaverMode::kConfigure, 0, 0, 1},
        CommandLineCase{"/c:5678", SaverMode::kConfigure, 1, 5678, 1},
        CommandLineCase{"-C 5678", SaverMode::kConfigure, 1, 5678, 1},
        // The Windows 9x password change.
        CommandLineCase{"/a 42", SaverMode::kPassword, 1, 42, 0},
        CommandLineCase{"/A", SaverMode::kPassword, 0, 0, 0},
        // Unknown switches and stray text: the dialog without an owner.
        CommandLineCase{"/x", SaverMode::kConfigure, 0, 0, 0},
        CommandLineCase{"/", SaverMode::kConfigure, 0, 0, 0},
        CommandLineCase{"-", SaverMode::kConfigure, 0, 0, 0},
        CommandLineCase{"s", SaverMode::kConfigure, 0, 0, 0},
        CommandLineCase{"1234", SaverMode::kConfigure, 0, 0, 0},
        // Only the first switch counts.
        CommandLineCase{"/s /p 12", SaverMode::kFullScreen, 0, 0, 0},
        CommandLineCase{"/p 12 /s", SaverMode::kPreview, 1, 12, 0}));

TEST(ParseCommandLine, NullIsNoArgument) {
  const SaverCommand command = ParseSaverCommandLine(nullptr);
  EXPECT_EQ(command.mode, SaverMode::kConfigure);
  EXPECT_EQ(command.has_window, 0);
  EXPECT_EQ(command.configure_switch, 0);
}

}  // namespace
}  // namespace mirvak
