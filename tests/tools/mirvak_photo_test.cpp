// mirvak on photos, through the built program: info's format and orientation, a folder
// for info, edges and gray written as PNG by the output's name (read back exactly), an
// unknown output type refused, standard input and output, and refused photos.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/edge_filter.h"
#include "filters/gray_converter.h"
#include "image/bmp_file.h"
#include "image/picture_codecs.h"
#include "image/picture_open.h"
#include "tests/image/picture_fixtures.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/image_invariant.h"
#include "tests/tools/run_program.h"

namespace mirvak {
namespace {

using testing::FixturePath;
using testing::MakeEmptyFolder;
using testing::ProgramRun;
using testing::ReadFileBytes;
using testing::RunMirvak;
using testing::SamePixels;

// Runs the built tool on fixture pictures and checks its exit status, its two output streams and
// the files it writes. The expected pixels come from running the same filters in this process on
// the same photo, so the two ways must agree byte for byte or channel by channel. SetUp prepares a
// folder named after the running test before its body starts, and In gives paths inside it. The
// tests that expect a refusal need that folder to start empty, because they take a missing or
// empty output as proof that nothing was written.
class MirvakPhotos : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::string("mirvak_photos_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    MakeEmptyFolder(folder_);
  }
  std::string In(const std::string& name) const { return folder_ + "/" + name; }
  std::string folder_;
};

// The decoder the report names: the format's library natively, WIC on Windows.
std::string Decoder(const char* library) {
#ifdef _WIN32
  (void)library;
  return PlatformCodecsName();
#else
  return library;
#endif
}

// The picture at path through the opener; fails the test when it does not open.
void Open(const std::string& path, DibImage& image) {
  PictureOpenReport report;
  ASSERT_EQ(OpenPicture(path.c_str(), &image, &report), PictureOpenStatus::kOpened) << path << ": " << report.reason;
}

TEST_F(MirvakPhotos, InfoSaysTheFormatTheDecoderAndTheOrientation) {
  ProgramRun run = RunMirvak({"info", FixturePath("orient6.jpg")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, FixturePath("orient6.jpg") + ": 24 x 16, JPEG file, colour, by " + Decoder("libjpeg-turbo") +
                         "; orientation 6 applied (stored 16 x 24)\n");
  run = RunMirvak({"info", "--json", FixturePath("gray.png")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"file\":\"" + FixturePath("gray.png") +
                         "\",\"format\":\"PNG\",\"width\":24,\"height\":16,\"kind\":\"gray\",\"decoder\":\"" +
                         Decoder("libpng") + "\",\"orientation\":1}\n");
  // A folder stands for its picture files, in name order; a damaged one is reported.
  ASSERT_TRUE(testing::WriteFileBytes(In("b.png"), ReadFileBytes(FixturePath("colour.png"))));
  ASSERT_TRUE(testing::WriteFileBytes(In("a.jpg"), ReadFileBytes(FixturePath("colour-cut.jpg"))));
  ASSERT_TRUE(testing::WriteFileBytes(In("notes.txt"), {'h', 'i'}));
  run = RunMirvak({"info", folder_});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.out.find("b.png: 24 x 16, PNG file, colour"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("notes.txt"), std::string::npos);
  EXPECT_NE(run.err.find("a.jpg: JPEG"), std::string::npos) << run.err;
}

TEST_F(MirvakPhotos, EdgesAndGrayWriteByTheOutputsExtension) {
  DibImage photo;
  Open(FixturePath("photo.jpg"), photo);
  DibImage expected_edges;
  expected_edges.CopyFrom(photo);
  EdgeFilter filter;
  // Family 0, kernel 1 and 0.23 are what the tool uses when edges gets no options, as in the runs
  // below; a change to those defaults must be made here too.
  filter.SetKernel(0, 1);
  filter.SetScale(0.23);
  ASSERT_EQ(filter.SetSource(expected_edges), 0);
  // The filter works on the picture given to SetSource, so from here on expected_edges holds the
  // result.
  ASSERT_EQ(filter.Run(), 0);

  // The capitals in the extension check that its case does not matter.
  ProgramRun run = RunMirvak({"edges", FixturePath("photo.jpg"), In("edges.PNG")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  DibImage written;
  Open(In("edges.PNG"), written);
  EXPECT_TRUE(SamePixels(written, expected_edges)) << "a PNG holds the edges exactly";
  const std::vector<uint8_t> png = ReadFileBytes(In("edges.PNG"));
  ASSERT_GT(png.size(), 8u);
  // The pixels alone do not tell which format was written. The second byte does: it is 'P' in the
  // PNG signature and 'M' in a BMP file.
  EXPECT_EQ(png[1], 'P');

  run = RunMirvak({"edges", FixturePath("photo.jpg"), In("edges.bmp")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  DibImage bmp;
  // LoadFromFile returns nonzero on success, the reverse of OpenPicture, where 0 is success.
  ASSERT_NE(bmp.LoadFromFile(In("edges.bmp").c_str()), 0);
  EXPECT_TRUE(SamePixels(bmp, expected_edges));

  // gray of a colour photo, as a PNG: the gray converter's values in every channel.
  run = RunMirvak({"gray", FixturePath("colour.png"), In("gray.png")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  DibImage colour;
  Open(FixturePath("colour.png"), colour);
  GrayConverter converter;
  ASSERT_EQ(converter.SetSource(colour), 0);
  ASSERT_EQ(converter.Run(), 0);
  // The converter has changed the picture in place: colour is now the gray picture that the tool's
  // output is measured against.
  ASSERT_EQ(colour.Kind(), kPixelGray);
  DibImage gray_png;
  Open(In("gray.png"), gray_png);
  ASSERT_EQ(gray_png.Width(), colour.Width());
  ASSERT_EQ(gray_png.Height(), colour.Height());
  for (int32_t y = 0; y < colour.Height(); ++y) {
    for (int32_t x = 0; x < colour.Width(); ++x) {
      // Compared channel by channel because SamePixels would also demand the same pixel kind, and
      // the PNG only has to show the same values.
      const testing::FixtureRgb got = testing::PixelAt(gray_png, x, y);
      const testing::FixtureRgb want = testing::PixelAt(colour, x, y);
      ASSERT_EQ(got.red, want.red) << x << "," << y;
      ASSERT_EQ(got.green, want.green) << x << "," << y;
      ASSERT_EQ(got.blue, want.blue) << x << "," << y;
    }
  }

  // Any other extension is refused before anything is read or written.
  run = RunMirvak({"edges", FixturePath("photo.jpg"), In("edges.jpg")});
  // A wrong output name is a usage error with status 64, apart from the 2 given for a picture that
  // cannot be read.
  EXPECT_EQ(run.exit_status, 64);
  EXPECT_NE(run.err.find(".bmp or .png"), std::string::npos) << run.err;
  EXPECT_TRUE(ReadFileBytes(In("edges.jpg")).empty());
}

TEST_F(MirvakPhotos, RefusedPhotosExitWithTheReason) {
  for (const char* name : {"colour-cut.jpg", "colour-cut.png", "huge-header.png", "not-a-picture.png"}) {
    const ProgramRun run = RunMirvak({"edges", FixturePath(name), In("never.png")});
    EXPECT_EQ(run.exit_status, 2) << name;
    EXPECT_EQ(run.err.rfind("mirvak: " + FixturePath(name) + ": ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
    // Every refused photo is given the same output path, so this is checked after each run.
    EXPECT_TRUE(ReadFileBytes(In("never.png")).empty());
  }
  const ProgramRun run = RunMirvak({"info", FixturePath("huge-header.png")});
  // The message must give the size that the picture claims, so the user sees why it was refused.
  EXPECT_NE(run.err.find("100000 x 100000"), std::string::npos) << run.err;
}

#ifndef _WIN32
// "-" is standard input and standard output (a shell pipes them here).
TEST_F(MirvakPhotos, DashReadsStandardInputAndWritesStandardOutput) {
  // The single quotes keep each path one word for the shell, even with spaces in it.
  const std::string command = std::string("'") + MIRVAK_TOOL_PATH + "' edges - - < '" + FixturePath("photo.png") +
                              "' > '" + In("piped.bmp") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const ProgramRun direct = RunMirvak({"edges", FixturePath("photo.png"), In("direct.bmp")});
  ASSERT_EQ(direct.exit_status, 0) << direct.err;
  // A dash has no extension to choose a format by; equal bytes show that standard output gets the
  // same BMP as a named file.
  EXPECT_EQ(ReadFileBytes(In("piped.bmp")), ReadFileBytes(In("direct.bmp")));
  // Two files that could not be read would also compare as equal, so the output must have bytes in
  // it.
  EXPECT_FALSE(ReadFileBytes(In("piped.bmp")).empty());
}
#endif

}  // namespace
}  // namespace mirvak
