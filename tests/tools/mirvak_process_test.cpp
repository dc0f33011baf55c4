// The built mirvak in processes of its own: every command's output byte for byte
// against the library's own results, refusals with their reasons and exit statuses,
// a Japanese file name, and writes that never leave a half-written file.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "filters/edge_filter.h"
#include "filters/gray_converter.h"
#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "image/file_path.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/filesystem_path.h"
#include "tests/tools/run_program.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace mirvak {
namespace {

using testing::BmpFile;
using testing::BuildBmp;
using testing::FolderEntries;
using testing::GrayTable;
using testing::IsFolder;
using testing::MakeEmptyFolder;
using testing::ProgramRun;
using testing::ReadFileBytes;
using testing::RunMirvak;
using testing::Utf8Path;
using testing::WriteFileBytes;

// Each test works in a fresh folder of its own.
class MirvakProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::string("mirvak_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    MakeEmptyFolder(folder_);
  }
  std::string In(const std::string& name) const { return folder_ + "/" + name; }
  std::string folder_;
};

// 9 x 7, asymmetric: every byte differs by position and channel, with a bright corner.
void Paint(int32_t kind, DibImage& image) {
  EXPECT_GT(image.Create(9, 7, kind), 0);
  // Pixel bytes of a row: 27 colour, 9 gray, 2 two-level (padding stays 0).
  const int32_t row_bytes = kind == kPixelColour ? 27 : kind == kPixelGray ? 9 : 2;
  for (int32_t y = 0; y < 7; ++y) {
    for (int32_t i = 0; i < row_bytes; ++i) {
      image.Bits()[y * image.Stride() + i] = static_cast<uint8_t>((y * 37 + i * 11 + (i % 3) * 50) % 256);
    }
  }
  image.Bits()[6 * image.Stride()] = 255;
}

// The painted picture of the kind, saved at path.
void SavePicture(int32_t kind, const std::string& path) {
  DibImage image;
  Paint(kind, image);
  ASSERT_EQ(SaveBmp(image.Block(), image.BlockSize(), path.c_str()), 1) << path;
}

void Save(const DibImage& image, const std::string& path) {
  ASSERT_EQ(SaveBmp(image.Block(), image.BlockSize(), path.c_str()), 1) << path;
}

// The file SaveBmp writes for the image: what the tool's output must equal.
std::vector<uint8_t> SavedBytes(const DibImage& image, const std::string& path) {
  Save(image, path);
  return ReadFileBytes(path);
}

void Load(const std::string& path, DibImage& image) {
  EXPECT_GT(image.LoadFromFile(path.c_str()), 0) << path;
}

void Filter(DibImage& image, int32_t family, int32_t kernel, double scale, int32_t runs) {
  for (int32_t i = 0; i < runs; ++i) {
    EdgeFilter filter;
    filter.SetKernel(family, kernel);
    filter.SetScale(scale);
    ASSERT_EQ(filter.SetSource(image), 0);
    ASSERT_EQ(filter.Run(), 0);
  }
}

TEST_F(MirvakProcess, EdgesEqualsRunsOfTheFilterForEveryKernel) {
  const struct { const char* name; int32_t family; int32_t kernel; } kernels[] = {
      {"difference", 0, 0}, {"sobel", 0, 1}, {"roberts", 0, 2}, {"diagonal", 1, 3},
      {"laplace4", 1, 4},   {"laplace8", 1, 5}, {"corner", 1, 6}, {"compass", 2, 7},
  };
  for (const int32_t kind : {kPixelGray, kPixelColour}) {
    const std::string input = In("in" + std::to_string(kind) + ".bmp");
    SavePicture(kind, input);
    for (const auto& k : kernels) {
      for (const auto& [steps, scale] : {std::pair<int, const char*>{1, "0.23"}, {3, "1.5"}}) {
        const std::string output = In("edges.bmp");
        const ProgramRun run = RunMirvak({"edges", input, output, "--kernel", k.name, "--steps",
                                          std::to_string(steps), "--scale", scale});
        ASSERT_EQ(run.exit_status, 0) << k.name << " " << run.err;
        EXPECT_EQ(run.err, "");
        DibImage expected;
  Load(input, expected);
        Filter(expected, k.family, k.kernel, std::stod(scale), steps);
        EXPECT_EQ(ReadFileBytes(output), SavedBytes(expected, In("expected.bmp")))
            << k.name << ", " << steps << " steps, kind " << kind;
      }
    }
  }
  // The defaults: Sobel, one run, and each kernel's own scale.
  const ProgramRun run = RunMirvak({"edges", In("in2.bmp"), In("default.bmp")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  DibImage expected;
  Load(In("in2.bmp"), expected);
  Filter(expected, 0, 1, 0.23, 1);
  EXPECT_EQ(ReadFileBytes(In("default.bmp")), SavedBytes(expected, In("expected.bmp")));
  const double default_scales[] = {2.0, 0.23, 1.0, 2.0, 3.0, 1.0, 1.5, 0.5};
  for (size_t i = 0; i < 8; ++i) {
    const ProgramRun by_kernel = RunMirvak({"edges", In("in2.bmp"), In("default.bmp"), "--kernel", kernels[i].name});
    ASSERT_EQ(by_kernel.exit_status, 0) << by_kernel.err;
    DibImage filtered;
    Load(In("in2.bmp"), filtered);
    Filter(filtered, kernels[i].family, kernels[i].kernel, default_scales[i], 1);
    EXPECT_EQ(ReadFileBytes(In("default.bmp")), SavedBytes(filtered, In("expected.bmp"))) << kernels[i].name;
  }
}

TEST_F(MirvakProcess, GrayEqualsTheConverterAndKeepsAGrayPicture) {
  SavePicture(kPixelColour, In("colour.bmp"));
  ProgramRun run = RunMirvak({"gray", In("colour.bmp"), In("gray.bmp")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  DibImage expected;
  Load(In("colour.bmp"), expected);
  GrayConverter converter;
  ASSERT_EQ(converter.SetSource(expected), 0);
  ASSERT_EQ(converter.Run(), 0);
  const std::vector<uint8_t> gray = ReadFileBytes(In("gray.bmp"));
  EXPECT_EQ(gray, SavedBytes(expected, In("expected.bmp")));
  ASSERT_EQ(gray.size(), 14u + 1064u + 12u * 7u);

  // A gray picture comes out as the reader holds it.
  run = RunMirvak({"gray", In("gray.bmp"), In("gray2.bmp")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(In("gray2.bmp")), gray);

  // A two-level picture is refused.
  SavePicture(kPixelBilevel, In("bilevel.bmp"));
  run = RunMirvak({"gray", In("bilevel.bmp"), In("out.bmp")});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "mirvak: " + In("bilevel.bmp") +
                         ": two-level (1-bit) pictures are not converted; only colour ones\n");
  EXPECT_FALSE(ReadFileBytes(In("out.bmp")).size() > 0);
}

// A frame of the dissolve: the given number of Sobel steps (0.23) of the picture.
std::vector<uint8_t> ExpectedFrame(const std::string& input, int32_t steps, bool invert, const std::string& scratch) {
  DibImage image;
  Load(input, image);
  Filter(image, 0, 1, 0.23, steps);
  if (invert) {
    const int32_t row_bytes = image.Width() * (image.Kind() == kPixelColour ? 3 : 1);
    for (int32_t y = 0; y < image.Height(); ++y) {
      for (int32_t i = 0; i < row_bytes; ++i) image.Bits()[y * image.Stride() + i] ^= 0xFF;
    }
  }
  return SavedBytes(image, scratch);
}

TEST_F(MirvakProcess, DissolveFrameKIsTheKthStepAndRestoresEveryM) {
  SavePicture(kPixelColour, In("in.bmp"));
  // shown: the Sobel steps each frame shows, frame 0 first. Every 1 restores at every
  // frame, so each one is the picture; 0 never restores.
  const struct { int32_t steps; int32_t restore_every; bool invert; const char* shown; } cases[] = {
      {12, 5, false, "0123401234012"}, {4, 0, false, "01234"}, {6, 4, true, "0123012"},
      {3, 1, false, "0000"},           {5, 2, false, "010101"},
  };
  for (const auto& c : cases) {
    const std::string frames = In("frames" + std::to_string(c.steps) + "_" + std::to_string(c.restore_every));
    std::vector<std::string> arguments = {"dissolve", In("in.bmp"), frames, "--steps", std::to_string(c.steps),
                                          "--restore-every", std::to_string(c.restore_every)};
    if (c.invert) arguments.push_back("--invert");
    const ProgramRun run = RunMirvak(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress bar when standard error is not a terminal";
    ASSERT_EQ(std::string(c.shown).size(), static_cast<size_t>(c.steps) + 1);
    std::vector<std::string> names;
    for (int32_t k = 0; k <= c.steps; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%04d.bmp", static_cast<int>(k));
      names.push_back(name);
      EXPECT_EQ(ReadFileBytes(frames + "/" + name), ExpectedFrame(In("in.bmp"), c.shown[k] - '0', c.invert, In("expected.bmp")))
          << "frame " << k << " of " << c.steps << ", restored every " << c.restore_every;
    }
    EXPECT_EQ(FolderEntries(frames), names) << "the frames and nothing else";
  }
  // The restore really brings the picture back: frame 5 of the first run is the input.
  EXPECT_EQ(ReadFileBytes(In("frames12_5/frame-0005.bmp")), ReadFileBytes(In("in.bmp")));
  EXPECT_NE(ReadFileBytes(In("frames12_5/frame-0004.bmp")), ReadFileBytes(In("in.bmp")));

  // --times reports both parts on one line.
  const ProgramRun timed = RunMirvak({"dissolve", In("in.bmp"), In("timed"), "--steps", "2", "--times"});
  ASSERT_EQ(timed.exit_status, 0) << timed.err;
  EXPECT_EQ(timed.err.rfind("mirvak: 3 frames: filter ", 0), 0u) << timed.err;
  EXPECT_NE(timed.err.find(" ms, writing files "), std::string::npos) << timed.err;
}

TEST_F(MirvakProcess, InfoDescribesTakenFilesAndNamesTheReasonForRefusedOnes) {
  BmpFile good;
  good.width = 5;
  good.height = -3;
  good.bit_count = 8;
  good.table = {{10, 10, 10, 0}, {20, 20, 20, 0}, {30, 30, 30, 0}};
  good.colours_used = 3;
  good.gap = {0, 0, 0, 0};
  good.rows.assign(24, 1);
  ASSERT_TRUE(WriteFileBytes(In("good.bmp"), BuildBmp(good)));
  ProgramRun run = RunMirvak({"info", In("good.bmp")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, In("good.bmp") + ": 5 x 3, 8-bit BMP file, gray, converted; mended: top-down rows, "
                                       "short colour table (3 of 256 entries), offset to the pixels\n");
  EXPECT_EQ(run.err, "");

  BmpFile standard;
  standard.width = 9;
  standard.height = 7;
  standard.rows.assign(7 * 28, 9);
  ASSERT_TRUE(WriteFileBytes(In("standard.bmp"), BuildBmp(standard)));

  const std::vector<uint8_t> base = BuildBmp(standard);
  auto with = [&standard](auto change) {
    BmpFile f = standard;
    change(f);
    return BuildBmp(f);
  };
  const struct { const char* name; std::vector<uint8_t> bytes; const char* reason; } refused[] = {
      // By its signature a PNG, whatever its name.
      {"png.bmp", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
       "PNG file is cut off or damaged in its header"},
      {"tiny.bmp", {'B', 'M', 0, 0}, "not a BMP file (too short for a file header)"},
      {"header.bmp", std::vector<uint8_t>(base.begin(), base.begin() + 40), "the file ends inside its header"},
      {"short.bmp", std::vector<uint8_t>(base.begin(), base.end() - 1), "the file ends before its pixels"},
      {"wide.bmp", with([](BmpFile& f) { f.width = -9; }), "the picture's width is not positive"},
      {"flat.bmp", with([](BmpFile& f) { f.height = 0; }), "the picture's height is 0"},
  };
  for (const auto& r : refused) {
    ASSERT_TRUE(WriteFileBytes(In(r.name), r.bytes));
    run = RunMirvak({"info", In(r.name)});
    EXPECT_EQ(run.exit_status, 2) << r.name;
    EXPECT_EQ(run.out, "") << r.name;
    EXPECT_EQ(run.err, "mirvak: " + In(r.name) + ": " + r.reason + "\n");
    // The other commands refuse it with the same line and status, writing nothing.
    run = RunMirvak({"edges", In(r.name), In("never.bmp")});
    EXPECT_EQ(run.exit_status, 2) << r.name;
    EXPECT_EQ(run.err, "mirvak: " + In(r.name) + ": " + r.reason + "\n");
  }
  run = RunMirvak({"dissolve", In("missing.bmp"), In("frames")});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "mirvak: " + In("missing.bmp") + ": no such file (or not a regular file)\n");
  EXPECT_FALSE(IsFolder(In("frames"))) << "nothing is made for a refused input";
  EXPECT_EQ(ReadFileBytes(In("never.bmp")).size(), 0u);

  // Several files: each taken one described, each refused one reported, status 2.
  run = RunMirvak({"info", "--json", In("standard.bmp"), In("flat.bmp")});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "{\"file\":\"" + In("standard.bmp") +
                         "\",\"format\":\"BMP\",\"width\":9,\"height\":7,\"bit_count\":24,\"kind\":\"colour\",\"pixels\":\"taken "
                         "in place\",\"mended\":[]}\n{\"file\":\"" + In("flat.bmp") +
                         "\",\"error\":\"the picture's height is 0\"}\n");
  EXPECT_EQ(run.err, "mirvak: " + In("flat.bmp") + ": the picture's height is 0\n");
}

TEST_F(MirvakProcess, JapaneseFileNamesInAndOut) {
  const std::string input = In(u8"写真.bmp");
  const std::string output = In(u8"エッジ画像.bmp");
  SavePicture(kPixelColour, input);
  ProgramRun run = RunMirvak({"edges", input, output});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  DibImage expected;
  Load(input, expected);
  Filter(expected, 0, 1, 0.23, 1);
  EXPECT_EQ(ReadFileBytes(output), SavedBytes(expected, In("expected.bmp")));
  EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"expected.bmp", u8"エッジ画像.bmp", u8"写真.bmp"}));
  run = RunMirvak({"info", output});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, output + ": 9 x 7, 24-bit BMP file, colour, taken in place\n");
  run = RunMirvak({"info", In(u8"無い.bmp")});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "mirvak: " + In(u8"無い.bmp") + ": no such file (or not a regular file)\n");
}

// Japanese folder names: a folder, the folder above it (its subfolder's pictures), and a
// 110-character path (290 bytes of UTF-8).
TEST_F(MirvakProcess, InfoTakesJapaneseFoldersTheirSubfoldersAndLongPaths) {
#ifdef _WIN32
  const std::string separator = "\\";
#else
  const std::string separator = "/";
#endif
  const std::string top = In("写真");
  const std::string folder = top + separator + "カメラ 2026";
  ASSERT_TRUE(std::filesystem::create_directories(Utf8Path(folder.c_str())));
  const std::string photo = folder + separator + "写真 01.bmp";
  SavePicture(kPixelColour, photo);
  std::string long_photo = folder + separator;
  while (Utf16Length(long_photo.c_str()) < 110 - 4) long_photo += "長";
  long_photo += ".bmp";
  ASSERT_EQ(Utf16Length(long_photo.c_str()), 110);
  SavePicture(kPixelGray, long_photo);
  const std::string photo_line = photo + ": 9 x 7, 24-bit BMP file, colour, taken in place\n";
  const std::string long_line = long_photo + ": 9 x 7, 8-bit BMP file, gray, taken in place\n";
  for (const std::string& named : {folder, top}) {
    SCOPED_TRACE(named);
    const ProgramRun run = RunMirvak({"info", named});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, photo_line + long_line);
  }
  const ProgramRun run = RunMirvak({"info", long_photo});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, long_line);
  std::filesystem::remove_all(Utf8Path(top.c_str()));
}

TEST_F(MirvakProcess, AFailedWriteLeavesNoFileBehindAndTheOldOneIntact) {
  SavePicture(kPixelGray, In("in.bmp"));
  ASSERT_TRUE(WriteFileBytes(In("plain-file"), {1, 2, 3}));

  // A path below a regular file (ENOTDIR): nothing can be made there.
  ProgramRun run = RunMirvak({"edges", In("in.bmp"), In("plain-file/out.bmp")});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.err.rfind("mirvak: " + In("plain-file/out.bmp") + ": not written: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
  run = RunMirvak({"dissolve", In("in.bmp"), In("plain-file/frames")});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.err.rfind("mirvak: " + In("plain-file/frames") + ": no folder for the frames: ", 0), 0u) << run.err;

  // A folder in the output's place: the picture is written beside it, the rename is
  // refused, and the temporary file goes again.
  MakeEmptyFolder(In("taken"));
  ASSERT_TRUE(WriteFileBytes(In("taken/keep"), {7}));
  run = RunMirvak({"gray", In("in.bmp"), In("taken")});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.err.rfind("mirvak: " + In("taken") + ": not written: ", 0), 0u) << run.err;
  EXPECT_TRUE(IsFolder(In("taken")));
  EXPECT_EQ(FolderEntries(In("taken")), std::vector<std::string>{"keep"});
  EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"in.bmp", "plain-file", "taken"}));

  // A frame in the way of the dissolve stops it with status 3 at that frame.
  MakeEmptyFolder(In("frames"));
  MakeEmptyFolder(In("frames/frame-0002.bmp"));
  run = RunMirvak({"dissolve", In("in.bmp"), In("frames"), "--steps", "3"});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.err.rfind("mirvak: " + In("frames/frame-0002.bmp") + ": not written: ", 0), 0u) << run.err;
  EXPECT_EQ(FolderEntries(In("frames")), (std::vector<std::string>{"frame-0000.bmp", "frame-0001.bmp", "frame-0002.bmp"}));

#ifndef _WIN32
  // (Under Wine no write can be made to fail after the temporary file is open, and a
  // read-only target is replaced; tool_tests' MirvakOutput covers that path there.)
  // The disk fills up mid-write (a file-size limit makes every write past 1000 bytes of
  // the 1162 fail, as a full disk does): the old output stays as it was, no temporary is left.
  const std::vector<uint8_t> old_output = {'o', 'l', 'd'};
  ASSERT_TRUE(WriteFileBytes(In("out.bmp"), old_output));
  run = RunMirvak({"edges", In("in.bmp"), In("out.bmp")}, 1000);
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.err, "mirvak: " + In("out.bmp") + ": not written: File too large\n");
  EXPECT_EQ(ReadFileBytes(In("out.bmp")), old_output);
  EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"frames", "in.bmp", "out.bmp", "plain-file", "taken"}));
  // Without the limit the same command replaces it.
  run = RunMirvak({"edges", In("in.bmp"), In("out.bmp")});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(In("out.bmp")).size(), 14u + 1064u + 12u * 7u);
#endif
}

TEST_F(MirvakProcess, BadArgumentsGiveOneLineAndStatus64) {
  SavePicture(kPixelColour, In("in.bmp"));
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"paint", In("in.bmp")},
      {"edges", In("in.bmp")},
      {"edges", In("in.bmp"), In("o.bmp"), "--kernel", "canny"},
      {"edges", In("in.bmp"), In("o.bmp"), "--steps", "0"},
      {"edges", In("in.bmp"), In("o.bmp"), "--scale", "lots"},
      {"edges", In("in.bmp"), In("o.bmp"), "--scale", ""},
      {"edges", In("in.bmp"), In("o.bmp"), "--scale", "-1"},
      {"edges", In("in.bmp"), In("o.bmp"), "--steps", "0x10"},
      {"edges", In("in.bmp"), In("o.bmp"), "--steps"},
      {"gray", In("in.bmp"), In("o\nx.bmp"), "extra\nline"},
      {"dissolve", In("in.bmp"), In("d"), "--restore-every", "-1"},
      {"gray", In("in.bmp"), In("o.bmp"), "extra"},
      {"info"},
      {"info", "--colour", In("in.bmp")},
  };
  for (const auto& arguments : cases) {
    const ProgramRun run = RunMirvak(arguments);
    std::string shown;
    for (const std::string& a : arguments) shown += a + " ";
    EXPECT_EQ(run.exit_status, 64) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(run.err.rfind("mirvak: ", 0), 0u) << shown << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << run.err;
  }
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"in.bmp"}) << "nothing written";

  // Help for the tool and for each command, and the version, on standard output.
  for (const char* command : {"", "info", "edges", "gray", "dissolve"}) {
    std::vector<std::string> arguments;
    if (*command != '\0') arguments.push_back(command);
    arguments.push_back("--help");
    const ProgramRun run = RunMirvak(arguments);
    EXPECT_EQ(run.exit_status, 0) << command;
    EXPECT_NE(run.out.find("Usage: mirvak " + std::string(command)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("64 bad arguments"), std::string::npos) << command;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_NE(RunMirvak({"edges", "--help"}).out.find("laplace8"), std::string::npos);
  EXPECT_NE(RunMirvak({"dissolve", "--help"}).out.find("convert -delay"), std::string::npos);
  const ProgramRun version = RunMirvak({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "mirvak 1.0 (MirvakScr picture tool)\n");
}

TEST_F(MirvakProcess, AFolderWithAnotherRunsFramesIsRefusedUnlessOverwrite) {
  SavePicture(kPixelGray, In("in.bmp"));
  const std::string frames = In("frames");
  ProgramRun run = RunMirvak({"dissolve", In("in.bmp"), frames, "--steps", "12"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Another run's five-digit frame and a file that is not a frame.
  ASSERT_TRUE(WriteFileBytes(frames + "/frame-00031.bmp", {1}));
  ASSERT_TRUE(WriteFileBytes(frames + "/notes.txt", {2}));
  const std::vector<std::string> before = FolderEntries(frames);
  ASSERT_EQ(before.size(), 15u);

  run = RunMirvak({"dissolve", In("in.bmp"), frames, "--steps", "5"});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.err, "mirvak: " + frames + ": already holds 14 frame files of another run; --overwrite removes "
                                           "them first, or name an empty folder\n");
  EXPECT_EQ(FolderEntries(frames), before) << "nothing removed, nothing written";

  run = RunMirvak({"dissolve", In("in.bmp"), frames, "--steps", "5", "--overwrite"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(FolderEntries(frames),
            (std::vector<std::string>{"frame-0000.bmp", "frame-0001.bmp", "frame-0002.bmp", "frame-0003.bmp",
                                      "frame-0004.bmp", "frame-0005.bmp", "notes.txt"}));
  EXPECT_EQ(ReadFileBytes(frames + "/frame-0005.bmp"), ExpectedFrame(In("in.bmp"), 5, false, In("expected.bmp")));
  EXPECT_EQ(ReadFileBytes(frames + "/notes.txt"), std::vector<uint8_t>{2});

  // A folder holding other files only is taken as it is.
  MakeEmptyFolder(In("other"));
  ASSERT_TRUE(WriteFileBytes(In("other/frame.bmp"), {3}));
  run = RunMirvak({"dissolve", In("in.bmp"), In("other"), "--steps", "1", "--sync"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(FolderEntries(In("other")), (std::vector<std::string>{"frame-0000.bmp", "frame-0001.bmp", "frame.bmp"}));
}

TEST_F(MirvakProcess, MessagesStayOnOneLineAndPathsFromTheRootAreFiles) {
  // A path with a newline: the message escapes it.
  ProgramRun run = RunMirvak({"info", In("two\nlines.bmp")});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "mirvak: " + In("two\\nlines.bmp") + ": no such file (or not a regular file)\n");
  // A path that starts with a slash is a file on every system, never an option.
  run = RunMirvak({"info", "/mirvak-no-such-folder/x.bmp"});
  EXPECT_EQ(run.exit_status, 2) << run.err;
  EXPECT_EQ(run.err, "mirvak: /mirvak-no-such-folder/x.bmp: no such file (or not a regular file)\n");
}

#ifndef _WIN32
// (POSIX only: devices, named pipes, symbolic links, names of any bytes and signals are
// the POSIX system's; Windows has no such names, and its console interrupt is not
// something a test under Wine can send.)

TEST_F(MirvakProcess, DevicesPipesAndLinksAreWrittenNotReplaced) {
  SavePicture(kPixelColour, In("in.bmp"));
  DibImage expected;
  Load(In("in.bmp"), expected);
  Filter(expected, 0, 1, 0.23, 1);
  const std::vector<uint8_t> edges = SavedBytes(expected, In("expected.bmp"));

  // (No test writes to /dev/null: a slip here, run as root, would replace it.)
  ProgramRun run;
  struct stat info;
  // A named pipe gets the bytes, and stays a pipe.
  const std::string pipe = In("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::vector<uint8_t> piped;
  std::thread reader([&pipe, &piped] { piped = ReadFileBytes(pipe); });
  run = RunMirvak({"edges", In("in.bmp"), pipe});
  reader.join();
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(piped, edges);
  ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  // A link (relative, into another folder) stays; its target is replaced. A dangling
  // link's target is made.
  MakeEmptyFolder(In("real"));
  ASSERT_TRUE(WriteFileBytes(In("real/target.bmp"), {'o', 'l', 'd'}));
  ASSERT_EQ(symlink("real/target.bmp", In("link.bmp").c_str()), 0);
  ASSERT_EQ(symlink("link.bmp", In("chain.bmp").c_str()), 0);
  ASSERT_EQ(symlink("real/new.bmp", In("dangling.bmp").c_str()), 0);
  for (const char* link : {"link.bmp", "chain.bmp", "dangling.bmp"}) {
    run = RunMirvak({"edges", In("in.bmp"), In(link)});
    EXPECT_EQ(run.exit_status, 0) << link << run.err;
    ASSERT_EQ(lstat(In(link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
  }
  EXPECT_EQ(ReadFileBytes(In("real/target.bmp")), edges);
  EXPECT_EQ(ReadFileBytes(In("real/new.bmp")), edges);
  EXPECT_EQ(FolderEntries(In("real")), (std::vector<std::string>{"new.bmp", "target.bmp"}));
  EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"chain.bmp", "dangling.bmp", "expected.bmp", "in.bmp",
                                                              "link.bmp", "pipe", "real"}));
  // /dev/stdout (here a file) gets the picture. As root, a slip that took the link
  // itself for the file to replace would rename over the system's own /dev/stdout: the
  // run is the unprivileged user's, whom /dev's permissions stop.
  {
    testing::FolderForAnotherUser shared("mirvak-stdout");
    ASSERT_FALSE(shared.Copy(In("in.bmp")).empty());
    run = testing::RunMirvakAsUnprivilegedUser(shared, {"edges", "in.bmp", "/dev/stdout"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(std::vector<uint8_t>(run.out.begin(), run.out.end()), edges);
    EXPECT_EQ(FolderEntries(shared.Path()), (std::vector<std::string>{"in.bmp", "mirvak"})) << "no temporary file left";
  }
  // A loop of links is refused with the system's words.
  ASSERT_EQ(symlink("loop-b", In("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", In("loop-b").c_str()), 0);
  run = RunMirvak({"edges", In("in.bmp"), In("loop-a")});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.err, "mirvak: " + In("loop-a") + ": not written: Too many levels of symbolic links\n");
}

TEST_F(MirvakProcess, NamesUpToTheLongestTheSystemTakesAreWritten) {
  SavePicture(kPixelGray, In("in.bmp"));
  for (const size_t length : {241u, 250u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".bmp";
    ProgramRun run = RunMirvak({"gray", In("in.bmp"), In(name)});
    EXPECT_EQ(run.exit_status, 0) << length << ": " << run.err;
    EXPECT_EQ(ReadFileBytes(In(name)), ReadFileBytes(In("in.bmp"))) << length;
  }
  EXPECT_EQ(FolderEntries(folder_).size(), 4u) << "no temporary file left";
  const ProgramRun run = RunMirvak({"gray", In("in.bmp"), In(std::string(256, 'n'))});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_NE(run.err.find("File name too long"), std::string::npos) << run.err;
}

TEST_F(MirvakProcess, InfoJsonIsValidForNamesThatAreNotUtf8) {
  SavePicture(kPixelGray, In("in.bmp"));
  const std::string name = In("caf\xe9-\xff.bmp");  // Latin-1 bytes
  ASSERT_TRUE(WriteFileBytes(name, ReadFileBytes(In("in.bmp"))));
  const ProgramRun run = RunMirvak({"info", "--json", name});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"file\":\"" + In("caf\\ufffd-\\ufffd.bmp") +
                         "\",\"format\":\"BMP\",\"width\":9,\"height\":7,\"bit_count\":8,\"kind\":\"gray\",\"pixels\":\"taken in "
                         "place\",\"mended\":[]}\n");
}

TEST_F(MirvakProcess, AFailedWriteToStandardOutputIsReported) {
  SavePicture(kPixelGray, In("in.bmp"));
  // 40 lines of about 80 bytes past a 1000-byte limit on every file, standard output's too.
  std::vector<std::string> arguments = {"info"};
  for (int i = 0; i < 40; ++i) arguments.push_back(In("in.bmp"));
  const ProgramRun run = RunMirvak(arguments, 1000);
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.err, "mirvak: standard output: not written: File too large\n");
}

// Starts mirvak, waits until a temporary file appears in folder (or it has run for
// 20 s), sends the signal, and returns the exit status (-1 when it did not exit).
int InterruptWhileWriting(const std::vector<std::string>& arguments, const std::string& folder, int signal_number,
                          bool& caught_writing) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<std::string> copies = arguments;
    std::string program = MIRVAK_TOOL_PATH;
    std::vector<char*> argv = {program.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  caught_writing = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!caught_writing && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : FolderEntries(folder)) {
      caught_writing = caught_writing || name.find(".tmp-") != std::string::npos;
    }
  }
  kill(child, signal_number);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(MirvakProcess, AnInterruptedRunRemovesItsTemporaryFile) {
  // 1500 x 1000 colour: 4.5 MB a frame, so that most of the run is spent writing.
  DibImage big;
  ASSERT_GT(big.Create(1500, 1000, kPixelColour), 0);
  for (int64_t i = 0; i < static_cast<int64_t>(big.Stride()) * 1000; ++i) big.Bits()[i] = static_cast<uint8_t>(i * 7);
  Save(big, In("big.bmp"));
  int caught = 0;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::string frames = In("frames-" + std::to_string(signal_number) + "-" + std::to_string(attempt));
      MakeEmptyFolder(frames);
      bool caught_writing = false;
      const int status =
          InterruptWhileWriting({"dissolve", In("big.bmp"), frames, "--steps", "100000"}, frames, signal_number,
                                caught_writing);
      EXPECT_EQ(status, 128 + signal_number) << "signal " << signal_number;
      caught += caught_writing ? 1 : 0;
      for (const std::string& name : FolderEntries(frames)) {
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "signal " << signal_number << " left " << name;
      }
    }
  }
  EXPECT_GT(caught, 0) << "no signal came while a temporary file was open";
}
#endif

}  // namespace
}  // namespace mirvak
