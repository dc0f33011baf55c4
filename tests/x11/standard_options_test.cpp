// The options every XScreenSaver hack takes, given to the built module under Xvfb: each
// is accepted and the module draws; -delay is the dissolve's interval; -fps draws its
// text in the lower left corner.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "x11_test_support.h"

namespace mirvak {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kRed = 0xFA0000;

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class StandardOptions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { XSetErrorHandler(IgnoreXError); }

  void SetUp() override {
    ASSERT_EQ(server_.Start("640x480x24"), 0) << "Xvfb did not start";
    display_ = XOpenDisplay(server_.Name().c_str());
    ASSERT_NE(display_, nullptr);
    char folder[] = "/tmp/mirvakscr-options.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    // A flat red picture: shown, it is red; one dissolve step later its inside is
    // black (a flat area has no edges).
    DibImage image;
    ASSERT_NE(image.Create(40, 30, kPixelColour), 0);
    for (int32_t row = 0; row < 30; ++row) {
      uint8_t* line = image.Bits() + static_cast<int64_t>(row) * image.Stride();
      for (int32_t x = 0; x < 40; ++x) line[3 * x + 2] = 0xFA;
    }
    picture_ = folder_ + "/red.bmp";
    ASSERT_EQ(SaveBmp(image.Block(), image.BlockSize(), picture_.c_str()), 1);
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, kWidth, kHeight, 0,
                                  BlackPixel(display_, screen), BlackPixel(display_, screen));
    XMapWindow(display_, window_);
    XSync(display_, False);
  }

  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    unlink(picture_.c_str());
    rmdir(folder_.c_str());
  }

  // The module centring the picture on the test's window, with options.
  void Start(ChildProcess& module, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {ModuleProgram(), "-file", picture_, "-view", "centre",
                                     "-window-id", std::to_string(window_)};
    argv.insert(argv.end(), options.begin(), options.end());
    ASSERT_EQ(module.Start(argv, {"DISPLAY=" + server_.Name()}), 0);
  }

  uint32_t PixelAt(int x, int y) {
    ScreenPixels screen;
    if (ReadWindowPixels(display_, window_, &screen) != 0) return 0xFFFFFFFFu;
    return screen.pixels[static_cast<size_t>(y) * screen.width + x];
  }

  // Pure white pixels in the lower left corner, where a centred picture never reaches.
  int WhiteInCorner() {
    ScreenPixels screen;
    if (ReadWindowPixels(display_, window_, &screen) != 0) return -1;
    int white = 0;
    for (int y = kHeight - 40; y < kHeight; ++y) {
      for (int x = 0; x < 100; ++x) white += screen.pixels[static_cast<size_t>(y) * screen.width + x] == 0xFFFFFF;
    }
    return white;
  }

  static void EndBySigterm(ChildProcess& module, const std::string& label) {
    module.Signal(SIGTERM);
    int status = -1;
    ASSERT_EQ(module.WaitExit(1000, &status), 1) << label << ": still running";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << label << ": wait status " << status << "\n" << module.Output();
  }

  XvfbServer server_;
  Display* display_ = nullptr;
  Window window_ = 0;
  std::string folder_;
  std::string picture_;
};

TEST_F(StandardOptions, EachIsAcceptedAndTheModuleDraws) {
  const std::vector<std::vector<std::string>> cases = {
      {"-root"},          {"--window"},     {"-install"},       {"-noinstall"},
      {"-visual", "default"}, {"--mono"},   {"-pair"},          {"-no-fps"},
      {"-fps"},           {"--duration", "5"}, {"-delay", "20000"},
  };
  for (const auto& options : cases) {
    const std::string label = options[0];
    // Black again, so that what shows is this run's.
    XClearWindow(display_, window_);
    XSync(display_, False);
    ChildProcess module;
    Start(module, options);
    // The picture's edge: red, then its edges; either way not the black window.
    EXPECT_TRUE(WaitUntil(3000, [&] { return PixelAt(kWidth / 2 - 20, kHeight / 2) != 0; }))
        << label << ": nothing drawn\n" << module.Output();
    EXPECT_EQ(module.IsRunning(), 1) << label << "\n" << module.Output();
    EndBySigterm(module, label);
  }
}

// -delay is the interval between dissolve steps: an hour's delay keeps the first frame
// (the picture itself), the default one dissolves it within the same time.
TEST_F(StandardOptions, DelayIsTheDissolvesInterval) {
  for (const char* delay : {"3600000000", "50000"}) {
    XClearWindow(display_, window_);
    XSync(display_, False);
    ChildProcess module;
    Start(module, {"-delay", delay});
    EXPECT_TRUE(WaitUntil(3000, [&] { return PixelAt(kWidth / 2 - 20, kHeight / 2) != 0; }))
        << delay << "\n" << module.Output();
    SleepMsec(600);
    const uint32_t centre = PixelAt(kWidth / 2, kHeight / 2);
    if (std::string(delay) == "50000") {
      EXPECT_NE(centre, kRed) << "default delay: still the first frame after 600 ms";
    } else {
      EXPECT_EQ(centre, kRed) << "an hour's delay: the picture dissolved all the same";
    }
    EndBySigterm(module, delay);
  }
}

// -fps: after its first second the frame rate and load are drawn, white, in the lower
// left corner; without it that corner stays black.
TEST_F(StandardOptions, FpsDrawsItsTextInTheLowerLeftCorner) {
  for (const bool fps : {false, true}) {
    XClearWindow(display_, window_);
    XSync(display_, False);
    ChildProcess module;
    Start(module, fps ? std::vector<std::string>{"-fps"} : std::vector<std::string>{});
    if (fps) {
      EXPECT_TRUE(WaitUntil(3000, [&] { return WhiteInCorner() > 20; }))
          << "no text in the corner: " << WhiteInCorner() << " white pixels\n" << module.Output();
    } else {
      SleepMsec(1500);
      EXPECT_EQ(WhiteInCorner(), 0);
    }
    EndBySigterm(module, fps ? "-fps" : "no -fps");
  }
}

}  // namespace
}  // namespace mirvak
