// mirvak's parts in this process: the command line as a table of argument vectors,
// the progress line, frame names, inversion, JSON strings and the atomic writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "tests/support/bmp_builder.h"
#include "tools/mirvak/arguments.h"
#include "tools/mirvak/commands.h"
#include "tools/mirvak/output_file.h"
#include "tools/mirvak/picture_report.h"
#include "tools/mirvak/progress_bar.h"

namespace mirvak::tool {
namespace {

ParseOutcome Parse(std::vector<std::string> words, Arguments& arguments) {
  words.insert(words.begin(), "mirvak");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return ParseArguments(static_cast<int>(argv.size()), argv.data(), arguments);
}

TEST(MirvakArguments, EachCommandWithItsOptionsAndDefaults) {
  const struct {
    std::vector<std::string> words;
    Command command;
    std::string input, output;
    int32_t family, kernel;
    double scale;
    int32_t steps, restore_every;
    bool invert, json;
  } cases[] = {
      {{"edges", "a.bmp", "b.bmp"}, Command::kEdges, "a.bmp", "b.bmp", 0, 1, 0.23, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "laplace8", "--scale", "2", "--steps", "4"},
       Command::kEdges, "a.bmp", "b.bmp", 1, 5, 2.0, 4, 0, false, false},
      {{"edges", "--kernel=compass", "a.bmp", "b.bmp"}, Command::kEdges, "a.bmp", "b.bmp", 2, 7, 0.23, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "difference", "--scale", "-1.5"},
       Command::kEdges, "a.bmp", "b.bmp", 0, 0, -1.5, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "roberts"}, Command::kEdges, "a.bmp", "b.bmp", 0, 2, 0.23, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "diagonal"}, Command::kEdges, "a.bmp", "b.bmp", 1, 3, 0.23, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "laplace4"}, Command::kEdges, "a.bmp", "b.bmp", 1, 4, 0.23, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "corner"}, Command::kEdges, "a.bmp", "b.bmp", 1, 6, 0.23, 1, 0, false, false},
      {{"gray", u8"写真.bmp", "g.bmp"}, Command::kGray, u8"写真.bmp", "g.bmp", 0, 1, 0.23, 1, 0, false, false},
      {{"dissolve", "a.bmp", "out"}, Command::kDissolve, "a.bmp", "out", 0, 1, 0.23, 20, 0, false, false},
      {{"dissolve", "a.bmp", "out", "--steps", "100", "--restore-every", "7", "--invert"},
       Command::kDissolve, "a.bmp", "out", 0, 1, 0.23, 100, 7, true, false},
      {{"info", "--json", "a.bmp"}, Command::kInfo, "", "", 0, 1, 0.23, 1, 0, false, true},
  };
  for (const auto& c : cases) {
    Arguments a;
    const ParseOutcome outcome = Parse(c.words, a);
    std::string shown;
    for (const std::string& w : c.words) shown += w + " ";
    ASSERT_TRUE(outcome.run) << shown << outcome.err_text;
    EXPECT_EQ(a.command, c.command) << shown;
    EXPECT_EQ(a.input, c.input) << shown;
    EXPECT_EQ(a.output, c.output) << shown;
    if (c.command == Command::kEdges) {
      EXPECT_EQ(a.family, c.family) << shown;
      EXPECT_EQ(a.kernel, c.kernel) << shown;
      EXPECT_EQ(a.scale, c.scale) << shown;
    }
    EXPECT_EQ(a.steps, c.steps) << shown;
    EXPECT_EQ(a.restore_every, c.restore_every) << shown;
    EXPECT_EQ(a.invert, c.invert) << shown;
    EXPECT_EQ(a.json, c.json) << shown;
  }
  Arguments a;
  ASSERT_TRUE(Parse({"info", "x.bmp", "y.bmp", u8"z 写真.bmp"}, a).run);
  EXPECT_EQ(a.inputs, (std::vector<std::string>{"x.bmp", "y.bmp", u8"z 写真.bmp"}));
}

TEST(MirvakArguments, RefusedVectorsSayWhyInOneLine) {
  const struct { std::vector<std::string> words; const char* says; } cases[] = {
      {{}, "subcommand is required"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"edges", "a.bmp"}, "output is required"},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "Sobel"}, "--kernel"},
      {{"edges", "a.bmp", "b.bmp", "--steps", "0"}, "--steps"},
      {{"edges", "a.bmp", "b.bmp", "--steps", "1000001"}, "--steps"},
      {{"edges", "a.bmp", "b.bmp", "--scale", "inf"}, "--scale"},
      {{"edges", "a.bmp", "b.bmp", "--scale", "nan"}, "--scale"},
      {{"edges", "a.bmp", "b.bmp", "--scale", "x"}, "--scale"},
      {{"dissolve", "a.bmp", "d", "--steps", "-3"}, "--steps"},
      {{"dissolve", "a.bmp", "d", "--restore-every", "x"}, "--restore-every"},
      {{"gray", "a.bmp", "b.bmp", "c.bmp"}, "c.bmp"},
      {{"info"}, "files is required"},
      {{"info", "--verbose", "a.bmp"}, "--verbose"},
  };
  for (const auto& c : cases) {
    Arguments a;
    const ParseOutcome outcome = Parse(c.words, a);
    std::string shown;
    for (const std::string& w : c.words) shown += w + " ";
    EXPECT_FALSE(outcome.run) << shown;
    EXPECT_EQ(outcome.exit_status, kExitUsage) << shown;
    EXPECT_EQ(outcome.out_text, "") << shown;
    EXPECT_NE(outcome.err_text.find(c.says), std::string::npos) << shown << ": " << outcome.err_text;
    EXPECT_EQ(outcome.err_text.rfind("mirvak: ", 0), 0u) << outcome.err_text;
    EXPECT_EQ(outcome.err_text.find('\n'), outcome.err_text.size() - 1) << outcome.err_text;
  }
  Arguments a;
  ParseOutcome help = Parse({"dissolve", "--help"}, a);
  EXPECT_FALSE(help.run);
  EXPECT_EQ(help.exit_status, kExitSuccess);
  EXPECT_NE(help.out_text.find("--restore-every"), std::string::npos);
  ParseOutcome version = Parse({"--version"}, a);
  EXPECT_FALSE(version.run);
  EXPECT_EQ(version.exit_status, kExitSuccess);
  EXPECT_EQ(version.out_text, "mirvak 1.0 (MirvakScr picture tool)\n");
}

TEST(MirvakProgress, LineFillsByWholeCellsAndKeepsItsLength) {
  EXPECT_EQ(ProgressLine(0, 100, 10), "[..........]   0/100");
  EXPECT_EQ(ProgressLine(19, 100, 10), "[#.........]  19/100");
  EXPECT_EQ(ProgressLine(50, 100, 10), "[#####.....]  50/100");
  EXPECT_EQ(ProgressLine(100, 100, 10), "[##########] 100/100");
  EXPECT_EQ(ProgressLine(7, 3, 4), "[####] 3/3");
  EXPECT_EQ(ProgressLine(-2, 3, 4), "[....] 0/3");
  // A bar on a file (not a terminal) is never shown and writes nothing.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    ProgressBar bar(file, 1000);
    EXPECT_FALSE(bar.shown());
    bar.Show(500);
  }
  EXPECT_EQ(std::ftell(file), 0L);
  std::fclose(file);
}

TEST(MirvakFrames, NamesAndInversion) {
  EXPECT_EQ(FrameFileName(0, 20), "frame-0000.bmp");
  EXPECT_EQ(FrameFileName(123, 9999), "frame-0123.bmp");
  // Five digits from 10000 steps on, so that the names still sort in frame order.
  EXPECT_EQ(FrameFileName(9999, 10000), "frame-09999.bmp");
  EXPECT_EQ(FrameFileName(10000, 10000), "frame-10000.bmp");
  EXPECT_EQ(FrameFileName(7, 100000), "frame-000007.bmp");

  // 3 x 2 colour: 9 pixel bytes per row of 12; the padding stays 0.
  DibImage image;
  ASSERT_GT(image.Create(3, 2, kPixelColour), 0);
  image.Bits()[0] = 0x0F;
  image.Bits()[20] = 0xFF;
  InvertPixels(image);
  const uint8_t row0[12] = {0xF0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0};
  const uint8_t row1[12] = {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(image.Bits(), row0, 12));
  EXPECT_EQ(0, std::memcmp(image.Bits() + 12, row1, 12));
}

TEST(MirvakReport, JsonStringsEscapeQuotesBackslashesAndControls) {
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString("tab\there\n"), "\"tab\\u0009here\\u000a\"");
  EXPECT_EQ(JsonString(u8"写真.bmp"), u8"\"写真.bmp\"");
}

TEST(MirvakOutput, AtomicWriteReplacesOrLeavesTheOldFileAndNoTemporary) {
  const std::string path = "mirvak_parts_atomic.bmp";
  std::remove(path.c_str());
  ASSERT_TRUE(testing::WriteFileBytes(path, {'o', 'l', 'd'}));
  DibImage image;
  ASSERT_GT(image.Create(7, 5, kPixelGray), 0);
  image.Bits()[0] = 42;
  std::string reason;

  // A block the writer refuses fails after the temporary file was made.
  DibImage broken;
  broken.ViewOf(image);
  broken.block_size = 39;
  EXPECT_FALSE(WriteBmpAtomically(broken, path, reason));
  EXPECT_EQ(reason, "the picture is not a packed bitmap");
  EXPECT_EQ(testing::ReadFileBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  std::FILE* leftover = std::fopen((path + ".tmp-0-0").c_str(), "rb");
  EXPECT_EQ(leftover, nullptr);
  if (leftover != nullptr) std::fclose(leftover);

  ASSERT_TRUE(WriteBmpAtomically(image, path, reason)) << reason;
  const std::vector<uint8_t> bytes = testing::ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 14u + 1064u + 8u * 5u);
  EXPECT_EQ(bytes[14 + 1064], 42);
}

}  // namespace
}  // namespace mirvak::tool
