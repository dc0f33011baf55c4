// mirvak's parts in this process: the command line as a table of argument vectors,
// the progress line, frame names, inversion, JSON strings and the atomic writer.
#include <gtest/gtest.h>

#include <cerrno>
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

#ifndef _WIN32
#include <unistd.h>
#endif

namespace mirvak::tool {
namespace {

// Feeds hand-written inputs to the command-line, progress, frame, report and output functions and
// compares what comes back with literal expected values. The argument tests go through Parse,
// which puts the program name in front of the words, hands ParseArguments a count and pointers,
// and returns its outcome while the options land in the caller's Arguments. The name must go in
// before the pointers are taken, because inserting moves the strings. Pointers and strings last
// only for the call, and no null entry follows the last argument. The output test alone works on a
// named file, in the current folder, and its steps build on each other.
ParseOutcome Parse(std::vector<std::string> words, Arguments& arguments) {
  words.insert(words.begin(), "mirvak");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return ParseArguments(static_cast<int>(argv.size()), argv.data(), arguments);
}

TEST(MirvakArguments, EachCommandWithItsOptionsAndDefaults) {
  // One row is a command line and the fields it must produce. The family, kernel and scale columns
  // are compared for edges alone, so in rows of other commands they are mere fillers. The info row
  // expects an empty input, because that command collects its files in inputs.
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
      // Without --scale, each kernel's own default.
      {{"edges", "--kernel=compass", "a.bmp", "b.bmp"}, Command::kEdges, "a.bmp", "b.bmp", 2, 7, 0.5, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "difference", "--scale", ".5"},
       Command::kEdges, "a.bmp", "b.bmp", 0, 0, 0.5, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "difference"}, Command::kEdges, "a.bmp", "b.bmp", 0, 0, 2.0, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "roberts"}, Command::kEdges, "a.bmp", "b.bmp", 0, 2, 1.0, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "diagonal"}, Command::kEdges, "a.bmp", "b.bmp", 1, 3, 2.0, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "laplace4"}, Command::kEdges, "a.bmp", "b.bmp", 1, 4, 3.0, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "laplace8"}, Command::kEdges, "a.bmp", "b.bmp", 1, 5, 1.0, 1, 0, false, false},
      {{"edges", "a.bmp", "b.bmp", "--kernel", "corner"}, Command::kEdges, "a.bmp", "b.bmp", 1, 6, 1.5, 1, 0, false, false},
      // Decimal only: a leading zero is not octal.
      {{"edges", "a.bmp", "b.bmp", "--steps", "010", "--scale", "3."}, Command::kEdges, "a.bmp", "b.bmp", 0, 1, 3.0, 10, 0, false, false},
      // Options start with a dash on every system: a path from the root is a file.
      {{"edges", "/pics/a.bmp", "/out/b.bmp"}, Command::kEdges, "/pics/a.bmp", "/out/b.bmp", 0, 1, 0.23, 1, 0, false, false},
      {{"gray", u8"写真.bmp", "g.bmp"}, Command::kGray, u8"写真.bmp", "g.bmp", 0, 1, 0.23, 1, 0, false, false},
      {{"dissolve", "a.bmp", "out"}, Command::kDissolve, "a.bmp", "out", 0, 1, 0.23, 20, 0, false, false},
      {{"dissolve", "a.bmp", "out", "--steps", "100", "--restore-every", "7", "--invert"},
       Command::kDissolve, "a.bmp", "out", 0, 1, 0.23, 100, 7, true, false},
      {{"dissolve", "a.bmp", "out", "--steps", "1000000", "--restore-every", "0"},
       Command::kDissolve, "a.bmp", "out", 0, 1, 0.23, 1000000, 0, false, false},
      {{"info", "--json", "a.bmp"}, Command::kInfo, "", "", 0, 1, 0.23, 1, 0, false, true},
  };
  for (const auto& c : cases) {
    // Fresh Arguments for each row, so nothing set by one command line can satisfy the next.
    Arguments a;
    const ParseOutcome outcome = Parse(c.words, a);
    std::string shown;
    for (const std::string& w : c.words) shown += w + " ";
    // A refused row ends the whole test here, since the fields of a refused command line would
    // only add misleading failures.
    ASSERT_TRUE(outcome.run) << shown << outcome.err_text;
    EXPECT_EQ(a.command, c.command) << shown;
    EXPECT_EQ(a.input, c.input) << shown;
    EXPECT_EQ(a.output, c.output) << shown;
    if (c.command == Command::kEdges) {
      EXPECT_EQ(a.family, c.family) << shown;
      EXPECT_EQ(a.kernel, c.kernel) << shown;
      // Compared exactly, not within a tolerance: the text 0.23 must give the same double as the
      // literal 0.23.
      EXPECT_EQ(a.scale, c.scale) << shown;
    }
    EXPECT_EQ(a.steps, c.steps) << shown;
    EXPECT_EQ(a.restore_every, c.restore_every) << shown;
    EXPECT_EQ(a.invert, c.invert) << shown;
    EXPECT_EQ(a.json, c.json) << shown;
  }
  // One Arguments serves the four parses below on purpose. The dissolve line turns overwrite and
  // sync on, and the gray line after it must find both off again, so a parse has to reset what an
  // earlier one left.
  Arguments a;
  ASSERT_TRUE(Parse({"info", "x.bmp", "/pics/y.bmp", u8"z 写真.bmp"}, a).run);
  EXPECT_EQ(a.inputs, (std::vector<std::string>{"x.bmp", "/pics/y.bmp", u8"z 写真.bmp"}));
  ASSERT_TRUE(Parse({"dissolve", "a.bmp", "out", "--overwrite", "--sync"}, a).run);
  EXPECT_TRUE(a.overwrite);
  EXPECT_TRUE(a.sync);
  ASSERT_TRUE(Parse({"gray", "a.bmp", "b.bmp"}, a).run);
  EXPECT_FALSE(a.overwrite);
  EXPECT_FALSE(a.sync);
  ASSERT_TRUE(Parse({"edges", "a.bmp", "b.bmp", "--sync"}, a).run);
  EXPECT_TRUE(a.sync);
}

TEST(MirvakArguments, NumbersAreDecimalAndInRange) {
  const struct { const char* text; bool taken; int32_t value; } whole[] = {
      {"1", true, 1},         {"010", true, 10},        {"1000000", true, 1000000}, {"0", false, 0},
      {"1000001", false, 0},  {"", false, 0},           {"0x10", false, 0},         {"-3", false, 0},
      {"+3", false, 0},       {" 3", false, 0},         {"3 ", false, 0},           {"3.0", false, 0},
      {"1e3", false, 0},      {"99999999999999999999", false, 0},
  };
  for (const auto& c : whole) {
    // -7 lies outside the range 1 to 1000000, so it shows whether a refusal touched the output.
    // "1000001" must return false and leave -7, while "010" must return true and store 10.
    int32_t value = -7;
    EXPECT_EQ(ParseWholeNumber(c.text, 1, 1000000, value), c.taken) << "'" << c.text << "'";
    EXPECT_EQ(value, c.taken ? c.value : -7) << "'" << c.text << "'";
  }
  // The lower bound is the caller's: "0" was refused above with a minimum of 1 and is taken here
  // with a minimum of 0.
  int32_t zero = -7;
  EXPECT_TRUE(ParseWholeNumber("0", 0, 5, zero));
  EXPECT_EQ(zero, 0);

  const struct { const char* text; bool taken; double value; } scales[] = {
      {"0.23", true, 0.23}, {"2", true, 2.0},     {".5", true, 0.5},       {"3.", true, 3.0},
      {"1000", true, 1000.0}, {"0010.5", true, 10.5},
      {"", false, 0},       {"0", false, 0},      {"0.000", false, 0},     {"-1", false, 0},
      {"+1", false, 0},     {"1000.01", false, 0}, {"1e2", false, 0},      {"0x10", false, 0},
      {"inf", false, 0},    {"nan", false, 0},    {".", false, 0},         {"1.2.3", false, 0},
      {"1,5", false, 0},    {" 1", false, 0},
  };
  // The accepted scales lie above 0 and up to 1000 inclusive: "1000" is taken, "1000.01" and
  // "0.000" are not. As with whole numbers, a refused text must leave the -7 in place.
  for (const auto& c : scales) {
    double value = -7;
    EXPECT_EQ(ParseScale(c.text, value), c.taken) << "'" << c.text << "'";
    EXPECT_EQ(value, c.taken ? c.value : -7) << "'" << c.text << "'";
  }
}

TEST(MirvakArguments, EachKernelHasItsVisibleDefaultScale) {
  // Measured on the sample picture: one run at these scales gives a mean brightness of
  // 0.06 to 0.11, as Sobel at 0.23 does.
  const struct { const char* name; double scale; } defaults[] = {
      {"difference", 2.0}, {"sobel", 0.23}, {"roberts", 1.0}, {"diagonal", 2.0},
      {"laplace4", 3.0},   {"laplace8", 1.0}, {"corner", 1.5}, {"compass", 0.5},
  };
  // Pins the count, so a ninth kernel fails here until it gets a row in the table above.
  ASSERT_EQ(KernelNames().size(), 8u);
  for (const auto& d : defaults) {
    const KernelName* kernel = FindKernel(d.name);
    // Has to stop the test on null, as the next line reads through the pointer.
    ASSERT_NE(kernel, nullptr) << d.name;
    EXPECT_EQ(kernel->default_scale, d.scale) << d.name;
  }
  Arguments a;
  const ParseOutcome help = Parse({"edges", "--help"}, a);
  // The help must list the kernels in this order and write whole scales without a fraction, 2
  // rather than 2.0.
  EXPECT_NE(help.out_text.find("difference 2, sobel 0.23, roberts 1, diagonal 2, laplace4 3, laplace8 1, "
                               "corner 1.5, compass 0.5"),
            std::string::npos)
      << help.out_text;
}

TEST(MirvakArguments, RefusedVectorsSayWhyInOneLine) {
  // Each row pairs a command line with a fragment its message must contain. Most fragments name
  // only the offending option or word, which leaves the rest of the wording free. The rows with a
  // line break inside a word expect it back as a backslash and n, as a raw one would split the
  // message.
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
      {{"edges", "a.bmp", "b.bmp", "--scale", ""}, "--scale: '' is not a decimal number above 0"},
      {{"edges", "a.bmp", "b.bmp", "--scale", "-1"}, "--scale"},
      {{"edges", "a.bmp", "b.bmp", "--scale", "0"}, "--scale"},
      {{"edges", "a.bmp", "b.bmp", "--steps", "0x10"}, "--steps: '0x10' is not a whole number from 1 to 1000000"},
      {{"edges", "a.bmp", "b.bmp", "--steps", ""}, "--steps"},
      {{"edges", "a.bmp", "b.bmp", "--steps"}, "--steps"},
      {{"dissolve", "a.bmp", "d", "--restore-every"}, "--restore-every"},
      {{"dissolve", "a.bmp", "d", "--restore-every", "1000001"}, "--restore-every"},
      {{"info", "/json", "a.bmp", "--sync"}, "--sync"},
      {{"pa\nint"}, "unknown command 'pa\\nint'"},
      {{"gray", "a.bmp", "b.bmp", "c\nd.bmp"}, "c\\nd.bmp"},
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
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(outcome.err_text.rfind("mirvak: ", 0), 0u) << outcome.err_text;
    // The first line break must also be the last character, which makes the message exactly one
    // complete line. For an empty text both sides would be npos and agree; the prefix check above
    // rules that case out.
    EXPECT_EQ(outcome.err_text.find('\n'), outcome.err_text.size() - 1) << outcome.err_text;
  }
  // Help and version also leave run false, but with the success status and their text in out_text,
  // so a caller must look at exit_status to tell them from a refusal.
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

TEST(MirvakProgress, LineShowsCellsPercentageAndTimeLeft) {
  // With nothing done there is no rate to estimate from, hence the dashes. The done count is
  // padded to the width of the total, so the line keeps its length as it advances.
  EXPECT_EQ(ProgressLine(0, 100, 10, 0.0), "[..........]   0/100   0%, --:-- left");
  // Cells and percentage round down and time rounds up: 19 of 100 fills 1 of 10 cells, and 1.9 s
  // for 19 steps leaves 1.9 * 81 / 19 = 8.1 s, shown as 0:09.
  EXPECT_EQ(ProgressLine(19, 100, 10, 1.9), "[#.........]  19/100  19%, 0:09 left");
  EXPECT_EQ(ProgressLine(50, 100, 10, 30.5), "[#####.....]  50/100  50%, 0:31 left");
  EXPECT_EQ(ProgressLine(100, 100, 10, 12.0), "[##########] 100/100 100%, 0:00 left");
  // 1900 s for one step leaves 3800 s for the other two, which is 1:03:20; the hours appear only
  // when needed.
  EXPECT_EQ(ProgressLine(1, 3, 4, 1900.0), "[#...] 1/3  33%, 1:03:20 left");
  // 1199.5 / 2 = 599.75 s rounds up to 600, so the seconds must carry into the minutes and give
  // 10:00.
  EXPECT_EQ(ProgressLine(2, 3, 4, 1199.5), "[##..] 2/3  66%, 10:00 left");
  // Counts outside the range are clamped: 7 of 3 shows as 3 of 3, and -2 below shows as 0 of 3.
  EXPECT_EQ(ProgressLine(7, 3, 4, 5.0), "[####] 3/3 100%, 0:00 left");
  EXPECT_EQ(ProgressLine(-2, 3, 4, 5.0), "[....] 0/3   0%, --:-- left");
  // A bar on a file (not a terminal) is never shown and writes nothing.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    // The inner block destroys the bar before the position is read, so anything its destructor
    // wrote would be counted too.
    ProgressBar bar(file, 1000);
    EXPECT_FALSE(bar.shown());
    bar.Show(500);
  }
  EXPECT_EQ(std::ftell(file), 0L);
  std::fclose(file);
}

TEST(MirvakFrames, FrameNamesOfAnyRunAreRecognised) {
  // A frame name is "frame-", at least one digit and ".bmp", with nothing before or after and in
  // this exact case. The digit count is free, because runs of different lengths pad differently. A
  // temporary file of a frame does not count as a frame.
  const struct { const char* name; bool frame; } names[] = {
      {"frame-0000.bmp", true},   {"frame-00017.bmp", true}, {"frame-1.bmp", true},
      {"frame-.bmp", false},      {"frame-0001.png", false}, {"frame-0001.bmp.tmp-12-0", false},
      {"frame-00a1.bmp", false},  {"Frame-0001.bmp", false}, {"xframe-0001.bmp", false},
      {"notes.txt", false},       {"frame-0001.bmpx", false},
  };
  for (const auto& n : names) EXPECT_EQ(IsFrameFileName(n.name), n.frame) << n.name;
}

TEST(MirvakFrames, NamesAndInversion) {
  // The second argument, the number of steps, sets the width, not the frame's own number: at least
  // four digits, and more once the step count itself has more.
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
  // Byte 20 is byte 8 of the second row, the last one before its padding. Lit beforehand, it must
  // turn to 0, while the untouched bytes go from 0 to 255.
  image.Bits()[20] = 0xFF;
  InvertPixels(image);
  const uint8_t row0[12] = {0xF0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0};
  const uint8_t row1[12] = {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(image.Bits(), row0, 12));
  EXPECT_EQ(0, std::memcmp(image.Bits() + 12, row1, 12));
}

TEST(MirvakReport, JsonStringsEscapeQuotesBackslashesAndControls) {
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // Control characters take the four-digit form with lower-case hex, even the line break, for
  // which JSON also has a short form.
  EXPECT_EQ(JsonString("tab\there\n"), "\"tab\\u0009here\\u000a\"");
  // These u8 literals become std::string only while they are arrays of char; from C++20 on they
  // are char8_t and would not convert.
  EXPECT_EQ(JsonString(u8"写真.bmp"), u8"\"写真.bmp\"");
  EXPECT_EQ(JsonString(u8"\U0001F600 \u00e9"), u8"\"\U0001F600 \u00e9\"");
  // Bytes that are not UTF-8 become \ufffd, one for each byte.
  const struct { std::string text; std::string json; } invalid[] = {
      {"a\xff" "b", "\"a\\ufffdb\""},
      {"\x80", "\"\\ufffd\""},                            // a stray continuation byte
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                 // an overlong '/'
      {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},     // an overlong '/' in three bytes
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},     // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
      {"\xe5\x86", "\"\\ufffd\\ufffd\""},                 // cut short at the end
      {"\xe5\x86" "x", "\"\\ufffd\\ufffdx\""},             // cut short by a character
  };
  // The first text is split into two literals because b is a hex digit and would otherwise be read
  // as part of the \xff escape.
  for (const auto& c : invalid) EXPECT_EQ(JsonString(c.text), c.json);
}

TEST(MirvakReport, OneLineTextEscapesControlBytes) {
  EXPECT_EQ(OneLineText("a\nb\rc\td"), "a\\nb\\rc\\td");
  // Control bytes without a short name get two upper-case hex digits, and 0x7F counts as one of
  // them.
  EXPECT_EQ(OneLineText(std::string("x\x01\x1f\x7f", 4)), "x\\x01\\x1F\\x7F");
  // Backslashes are not doubled, so Windows paths stay readable; the result is for display and
  // cannot be turned back unambiguously.
  EXPECT_EQ(OneLineText(u8"C:\\写真\\a.bmp"), u8"C:\\写真\\a.bmp");
}

TEST(MirvakOutput, TemporaryNamesFitWhereverTheNameFits) {
  EXPECT_EQ(TemporaryName("out.bmp", 123, 4), "out.bmp.tmp-123-4");
  const std::string longest(255, 'a');
  const std::string cut = TemporaryName(longest, 4194304, 17);
  // The suffix is 15 bytes, so 240 of the 255 remain for the name. The name is cut and never the
  // numbers, which keep temporary names apart.
  EXPECT_EQ(cut, std::string(255 - 15, 'a') + ".tmp-4194304-17");
  EXPECT_EQ(cut.size(), 255u);
  // ".tmp-12-3" is 9 bytes: a name of 246 bytes is kept whole, one of 247 loses a byte.
  EXPECT_EQ(TemporaryName(std::string(246, 'b'), 12, 3), std::string(246, 'b') + ".tmp-12-3");
  EXPECT_EQ(TemporaryName(std::string(247, 'b'), 12, 3), std::string(246, 'b') + ".tmp-12-3");
  // "ab" and 84 three-byte characters (254 bytes): 246 bytes would end inside the 82nd
  // character, so the cut falls before it.
  std::string japanese = "ab";
  for (int i = 0; i < 84; ++i) japanese += u8"写";
  std::string kept = "ab";
  for (int i = 0; i < 81; ++i) kept += u8"写";
  // The limit counts bytes: 2 + 81 * 3 = 245 are kept, one fewer than would fit, so that no
  // character is split.
  EXPECT_EQ(TemporaryName(japanese, 12, 3), kept + ".tmp-12-3");
}

TEST(MirvakOutput, AtomicWriteReplacesOrLeavesTheOldFileAndNoTemporary) {
  const std::string path = "mirvak_parts_atomic.bmp";
  // Clears what an earlier run left when a failed assertion ended it before the removal at the
  // end.
  std::remove(path.c_str());
  // Inside namespace mirvak, testing means mirvak::testing, which hides GoogleTest's own namespace
  // of that name. These three bytes are the old content that each failed write below must leave
  // alone.
  ASSERT_TRUE(testing::WriteFileBytes(path, {'o', 'l', 'd'}));
  DibImage image;
  ASSERT_GT(image.Create(7, 5, kPixelGray), 0);
  image.Bits()[0] = 42;
  std::string reason;

  // The failures must look the same whether or not the writer syncs to the disk.
  for (const bool sync : {false, true}) {
    OutputWriter writer(sync);
    // A block the writer refuses fails after the temporary file was made.
    DibImage broken;
    broken.ViewOf(image);
    // Only the view's size is spoilt; image keeps its own and is written properly after the loop.
    broken.block_size = 39;
    EXPECT_FALSE(writer.WriteBmp(broken, path, reason));
    EXPECT_EQ(reason, "the picture is not a packed bitmap");
    EXPECT_EQ(testing::ReadFileBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // A stream writer's failure is reported in its words.
    EXPECT_FALSE(writer.Write(
        path,
        [](std::FILE* file, std::string& why) {
          // Some bytes go out before the failure, so a writer that put them straight into the
          // target would be caught by the content check.
          std::fputs("half", file);
          why = "the encoder gave up";
          return false;
        },
        reason));
    EXPECT_EQ(reason, "the encoder gave up");
    EXPECT_EQ(testing::ReadFileBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
#ifndef _WIN32
    // A stream whose last bytes cannot be put out when it is closed (its descriptor
    // closed under it, as a full disk or a lost network share fails the final flush)
    // is a refusal, not a written file. (POSIX only: closing a C runtime descriptor
    // twice is an invalid-parameter fault on Windows.)
    reason.clear();
    EXPECT_FALSE(writer.Write(
        path,
        [](std::FILE* file, std::string&) {
          // Four bytes normally stay in the stream's buffer, so the write seems to succeed and the
          // error surfaces only when the writer flushes or closes the stream.
          std::fputs("half", file);
          close(fileno(file));
          // The callback reports success, so the refusal has to come from the writer's own check
          // of the flush and close.
          return true;
        },
        reason));
    EXPECT_EQ(reason, std::strerror(EBADF)) << (sync ? "flushed to the disk" : "closed");
    EXPECT_EQ(testing::ReadFileBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
#endif
    // Refused writes have already been reported one by one and must not make Finish fail as well.
    EXPECT_TRUE(writer.Finish(reason)) << reason;
  }
  OutputWriter writer(false);
  ASSERT_TRUE(writer.WriteBmp(image, path, reason)) << reason;
  EXPECT_TRUE(writer.Finish(reason)) << reason;
  const std::vector<uint8_t> bytes = testing::ReadFileBytes(path);
  // 14 bytes of file header, 1064 of info header and 256-entry colour table (40 + 256 * 4), then
  // five rows of 7 pixels, each padded to 8 bytes.
  ASSERT_EQ(bytes.size(), 14u + 1064u + 8u * 5u);
  // The first byte after the table is the first byte of Bits(), so the rows are stored in memory
  // order.
  EXPECT_EQ(bytes[14 + 1064], 42);
  std::vector<std::string> names;
  // Looks for leftovers of the failed writes and of the successful one alike. The listing is of
  // the current folder, where the relative path puts the file and its temporaries.
  ASSERT_TRUE(FolderNames(".", names, reason)) << reason;
  for (const std::string& name : names) {
    EXPECT_EQ(name.find("mirvak_parts_atomic.bmp.tmp-"), std::string::npos) << "left behind: " << name;
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace mirvak::tool
