// The built mirvakscr under Xvfb, as the daemon and a user run it: the screen read back
// against the portable core's frames, resizing, the two drawing routes, and how it ends.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filters/area_shrink.h"
#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "saver/frame_composer.h"
#include "saver/picture_folder.h"
#include "saver/saver.h"
#include "saver/saver_random.h"
#include "x11_test_support.h"

namespace mirvak {
namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// A 61 x 43 colour picture with a gradient, a bright corner and a diagonal, so that a
// flipped row, a swapped channel or a shifted cell shows.
std::string WriteTestPicture(const std::string& path, int32_t width, int32_t height) {
  DibImage image;
  if (image.Create(width, height, kPixelColour) == 0) return "";
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* line = image.Bits() + static_cast<int64_t>(row) * image.Stride();
    const int32_t y = height - 1 - row;  // rows are stored bottom-up
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = line + 3 * x;
      p[0] = static_cast<uint8_t>(x * 4);             // blue
      p[1] = static_cast<uint8_t>(y * 5 + 20);        // green
      p[2] = static_cast<uint8_t>((x + y) % 7 * 36);  // red
      if (x == y) p[0] = p[1] = p[2] = 255;
      if (x < 5 && y < 3) p[0] = 0, p[1] = 0, p[2] = 250;
    }
  }
  return SaveBmp(image.Block(), image.BlockSize(), path.c_str()) == 1 ? path : "";
}

// A picture lit in one colour channel only (0 blue, 2 red): the dissolve keeps each
// channel to itself, so a lit pixel of the other channel is the other picture.
std::string WriteChannelPicture(const std::string& path, int32_t width, int32_t height, int channel) {
  DibImage image;
  if (image.Create(width, height, kPixelColour) == 0) return "";
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Bits() + static_cast<int64_t>(y) * image.Stride();
    for (int32_t x = 0; x < width; ++x) row[3 * x + channel] = static_cast<uint8_t>(60 + (x * 5 + y * 11) % 190);
  }
  return SaveBmp(image.Block(), image.BlockSize(), path.c_str()) == 1 ? path : "";
}

// Which channels of the window are lit: bit 0 blue, bit 1 red.
int LitChannels(Display* display, Window window) {
  ScreenPixels screen;
  if (ReadWindowPixels(display, window, &screen) != 0) return -1;
  int channels = 0;
  for (uint32_t pixel : screen.pixels) {
    if ((pixel & 0x0000FFu) != 0) channels |= 1;
    if ((pixel & 0xFF0000u) != 0) channels |= 2;
  }
  return channels;
}

struct Frame {
  std::vector<uint32_t> pixels;
  FrameBuffer buffer{nullptr, 0, 0, 0};
  void Make(int32_t width, int32_t height) {
    pixels.assign(static_cast<size_t>(width) * height, 0);
    buffer = FrameBuffer{pixels.data(), width, height, width};
  }
};

// The module's options as the tests give them.
struct CoreSettings {
  int32_t view_mode;
  int32_t invert;
  uint32_t restore_interval_ms;
};

// What the module shows after `ticks` dissolve ticks from the start: the portable saver
// run the same way, from the same picture file or folder and seed.
struct CoreRun {
  CoreSettings settings;
  unsigned seed;
  std::unique_ptr<SaverRandom> random;
  std::unique_ptr<Saver> saver;
  Frame frame;
  bool Start(const std::string& picture_path, int32_t width, int32_t height) {
    frame.Make(width, height);
    random = std::make_unique<SaverRandom>(seed);
    SaverOptions options;
    options.view_mode = settings.view_mode;
    options.invert = settings.invert != 0;
    options.restore_interval_ms = settings.restore_interval_ms;
    saver = std::make_unique<Saver>(options, random->Source());
    return saver->Open(picture_path.c_str()) == SaverOpenResult::kOpened &&
           saver->Place(frame.buffer, DrawRect{0, 0, width, height});
  }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) {
      saver->Run(SaverEvent::kDissolve);
      saver->FinishStep();
    }
  }
  void Restore() { saver->Run(SaverEvent::kRestore); }
  const SaverAnimation& Animation() const { return saver->Animation(); }
  void Resize(int32_t width, int32_t height) {
    frame.Make(width, height);
    saver->Place(frame.buffer, DrawRect{0, 0, width, height});
  }
};

const char* const kViewNames[] = {"fit", "centre", "tile", "grid", "moving", "random"};

class ModuleUnderXvfb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { XSetErrorHandler(IgnoreXError); }

  void SetUp() override {
    ASSERT_EQ(server_.Start("1024x768x24"), 0) << "Xvfb did not start";
    display_ = XOpenDisplay(server_.Name().c_str());
    ASSERT_NE(display_, nullptr);
    char folder[] = "/tmp/mirvakscr-test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    picture_ = WriteTestPicture(folder_ + "/picture.bmp", 61, 43);
    ASSERT_FALSE(picture_.empty());
  }

  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    unlink(picture_.c_str());
    rmdir(folder_.c_str());
  }

  Window MakeWindow(int width, int height) {
    const int screen = DefaultScreen(display_);
    const Window w = XCreateSimpleWindow(display_, RootWindow(display_, screen), 10, 10,
                                         static_cast<unsigned>(width), static_cast<unsigned>(height),
                                         0, BlackPixel(display_, screen), BlackPixel(display_, screen));
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }

  std::vector<std::string> Environment(int ticks, unsigned seed) const {
    return {"DISPLAY=" + server_.Name(), "MIRVAKSCR_TEST_TICKS=" + std::to_string(ticks),
            "MIRVAKSCR_TEST_SEED=" + std::to_string(seed)};
  }

  // Starts the module on window (0: its own) with the options.
  void StartModule(ChildProcess& module, Window window, std::vector<std::string> options,
                   std::vector<std::string> environment) {
    std::vector<std::string> argv = {ModuleProgram(), "-file", picture_};
    if (window != 0) {
      argv.push_back("-window-id");
      argv.push_back(std::to_string(window));
    }
    argv.insert(argv.end(), options.begin(), options.end());
    ASSERT_EQ(module.Start(argv, environment), 0);
  }

  // Waits for the module's window (named "MirvakScr") to appear and be mapped: the
  // module maps it only after choosing its events, so keys sent then reach it.
  Window FindOwnWindow(int timeout_ms) {
    Window found = 0;
    WaitUntil(timeout_ms, [&] {
      Window root_return, parent;
      Window* children = nullptr;
      unsigned count = 0;
      XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count);
      for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
          XWindowAttributes attributes{};
          if (std::strcmp(name, "MirvakScr") == 0 && XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
              attributes.map_state == IsViewable) {
            found = children[i];
          }
          XFree(name);
        }
      }
      if (children != nullptr) XFree(children);
      return found != 0;
    });
    return found;
  }

  void ExpectScreenShows(Window window, const Frame& frame, const std::string& label) {
    std::string detail;
    EXPECT_EQ(WaitForPixels(display_, window, frame.pixels.data(), frame.buffer.stride,
                            frame.buffer.width, frame.buffer.height, 3000, &detail),
              0)
        << label << ": " << detail;
  }

  void ExpectEndsWithin(ChildProcess& module, int timeout_ms, const std::string& label) {
    int status = -1;
    ASSERT_EQ(module.WaitExit(timeout_ms, &status), 1) << label << ": still running\n" << module.Output();
    EXPECT_TRUE(WIFEXITED(status)) << label;
    EXPECT_EQ(WEXITSTATUS(status), 0) << label << "\n" << module.Output();
  }

  // The daemon's log tells a hack that died of its signal ("exited normally with
  // SIGTERM") from one that exited: the module ends by the signal's own action.
  void EndsBySignalWithin(ChildProcess& module, int signal_number, int timeout_ms,
                          const std::string& label) {
    module.Signal(signal_number);
    int status = -1;
    ASSERT_EQ(module.WaitExit(timeout_ms, &status), 1) << label << ": still running\n" << module.Output();
    EXPECT_TRUE(WIFSIGNALED(status)) << label << ": wait status " << status << "\n" << module.Output();
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signal_number) << label;
    }
  }

  XvfbServer server_;
  Display* display_ = nullptr;
  std::string folder_;
  std::string picture_;
};

// Frame 0 and the frame after three steps, in every display method, as is and inverted,
// on a window the test made (as the settings program's preview hands one over).
TEST_F(ModuleUnderXvfb, ScreenEqualsTheCoresFramesInEveryMethod) {
  const int width = 203, height = 151;  // tiles of 61 x 43 end in part-cells
  const Window window = MakeWindow(width, height);
  for (int view = 0; view < 6; ++view) {
    for (int invert = 0; invert < 2; ++invert) {
      for (int ticks : {1, 4}) {
        const unsigned seed = 1000u + static_cast<unsigned>(view * 10 + invert);
        const std::string label = std::string(kViewNames[view]) + (invert ? " inverted" : "") +
                                  ", " + std::to_string(ticks) + " ticks";
        XClearWindow(display_, window);
        XSync(display_, False);
        CoreRun core{{view, invert, 15000}, seed, {}, {}, {}};
        ASSERT_TRUE(core.Start(picture_, width, height)) << label;
        core.Ticks(ticks);
        ChildProcess module;
        std::vector<std::string> options = {"-view", kViewNames[view]};
        if (invert != 0) options.push_back("-invert");
        StartModule(module, window, options, Environment(ticks, seed));
        ExpectScreenShows(window, core.frame, label);
        EndsBySignalWithin(module, SIGTERM, 1000, label);
      }
    }
  }
}

// A 32-bit ARGB window (another visual than the root's): the pixels are converted, the
// alpha bits set, and the colours the same.
TEST_F(ModuleUnderXvfb, ThirtyTwoBitWindowShowsTheSameColours) {
  XVisualInfo wanted{};
  wanted.screen = DefaultScreen(display_);
  wanted.depth = 32;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(display_, VisualScreenMask | VisualDepthMask | VisualClassMask,
                                      &wanted, &count);
  ASSERT_TRUE(found != nullptr && count > 0) << "Xvfb offers no 32-bit TrueColor visual";
  XSetWindowAttributes set{};
  set.colormap = XCreateColormap(display_, DefaultRootWindow(display_), found[0].visual, AllocNone);
  set.border_pixel = 0;
  set.background_pixel = 0xFF000000u;  // opaque black
  const Window window = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 203, 151, 0, 32,
                                      InputOutput, found[0].visual,
                                      CWColormap | CWBorderPixel | CWBackPixel, &set);
  XFree(found);
  XMapWindow(display_, window);
  XSync(display_, False);
  CoreRun core{{3, 1, 15000}, 21, {}, {}, {}};
  ASSERT_TRUE(core.Start(picture_, 203, 151));
  core.Ticks(3);
  ChildProcess module;
  StartModule(module, window, {"-view", "grid", "-invert"}, Environment(3, 21));
  ExpectScreenShows(window, core.frame, "32-bit window");
  // Every pixel opaque: the bits outside the colour masks are all set.
  XImage* image = XGetImage(display_, window, 0, 0, 203, 151, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(XGetPixel(image, 100, 75) >> 24, 0xFFu);
  XDestroyImage(image);
  EndsBySignalWithin(module, SIGTERM, 1000, "32-bit window");
}

// A 16-bit screen: the module says why it cannot draw and keeps running, as the daemon
// would otherwise start it again and again.
TEST_F(ModuleUnderXvfb, SixteenBitScreenGetsAClearMessage) {
  XvfbServer shallow;
  ASSERT_EQ(shallow.Start("320x240x16"), 0);
  ChildProcess module;
  ASSERT_EQ(module.Start({ModuleProgram(), "-root", "-file", picture_}, {"DISPLAY=" + shallow.Name()}), 0);
  ASSERT_TRUE(WaitUntil(3000, [&] { return module.Output().find("TrueColor") != std::string::npos; }))
      << module.Output();
  EXPECT_NE(module.Output().find("16 bits deep; only 24- and 32-bit TrueColor are supported"), std::string::npos)
      << module.Output();
  SleepMsec(300);
  EXPECT_TRUE(module.IsRunning());
  EndsBySignalWithin(module, SIGTERM, 1000, "16-bit screen");
}

// The server goes away: the module ends at once, with status 0.
TEST_F(ModuleUnderXvfb, LostConnectionEndsIt) {
  XvfbServer doomed;
  ASSERT_EQ(doomed.Start("320x240x24"), 0);
  ChildProcess module;
  ASSERT_EQ(module.Start({ModuleProgram(), "-root", "-file", picture_}, {"DISPLAY=" + doomed.Name()}), 0);
  ASSERT_TRUE(WaitUntil(3000, [&] { return CountSegmentsOf(module) == 2; })) << module.Output();
  doomed.Stop();
  ExpectEndsWithin(module, 1000, "server gone");
}

TEST_F(ModuleUnderXvfb, WindowThatDoesNotExistEndsIt) {
  ChildProcess module;
  ASSERT_EQ(module.Start({ModuleProgram(), "-window-id", "0x3fffff1", "-file", picture_},
                         {"DISPLAY=" + server_.Name()}),
            0);
  ExpectEndsWithin(module, 3000, "no such window");
  EXPECT_NE(module.Output().find("window 0x3fffff1 does not exist"), std::string::npos) << module.Output();
}

TEST_F(ModuleUnderXvfb, OwnWindowShowsTheCoresFrame) {
  ChildProcess module;
  StartModule(module, 0, {"-view", "grid", "--invert"}, Environment(3, 7));
  const Window window = FindOwnWindow(3000);
  ASSERT_NE(window, 0u) << module.Output();
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(display_, window, &attributes), 0);
  CoreRun core{{3, 1, 15000}, 7, {}, {}, {}};
  ASSERT_TRUE(core.Start(picture_, attributes.width, attributes.height));
  core.Ticks(3);
  ExpectScreenShows(window, core.frame, "own window");
}

// A folder as -file: its first picture by the playlist of the same seed.
TEST_F(ModuleUnderXvfb, FolderShowsThePlaylistsFirstPicture) {
  const std::string pictures = folder_ + "/pictures";
  ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
  const std::vector<std::string> files = {WriteTestPicture(pictures + "/a.bmp", 61, 43),
                                          WriteTestPicture(pictures + "/b.bmp", 40, 70),
                                          WriteTestPicture(pictures + "/c.bmp", 90, 20)};
  const Window window = MakeWindow(203, 151);
  std::vector<int32_t> first_widths;
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    CoreRun core{{1, 0, 15000}, seed, {}, {}, {}};
    ASSERT_TRUE(core.Start(pictures, 203, 151));
    first_widths.push_back(core.Animation().loaded_image.Width());
    core.Ticks(2);
    XClearWindow(display_, window);
    XSync(display_, False);
    ChildProcess module;
    ASSERT_EQ(module.Start({ModuleProgram(), "-file", pictures, "-view", "centre", "-window-id",
                            std::to_string(window)},
                           Environment(2, seed)),
              0);
    ExpectScreenShows(window, core.frame, "folder, seed " + std::to_string(seed));
    EndsBySignalWithin(module, SIGTERM, 1000, "folder");
  }
  // The seed decides which picture comes first.
  EXPECT_NE(std::count(first_widths.begin(), first_widths.end(), first_widths[0]),
            static_cast<std::ptrdiff_t>(first_widths.size()));
  for (const std::string& f : files) unlink(f.c_str());
  rmdir(pictures.c_str());
}

// Restore ticks: in random mode the next method and the black-out; with a folder the
// playlist's next picture, restored in place of the first.
TEST_F(ModuleUnderXvfb, RestoreTicksShowTheNextMethodOrTheFoldersNextPicture) {
  const Window window = MakeWindow(203, 151);
  std::vector<std::string> environment = Environment(5, 31);
  environment.push_back("MIRVAKSCR_TEST_RESTORE_EVERY=3");
  // Seed 14 goes from tiles to the grid, whose cells leave the black-out around them:
  // the frame after the restore shows it.
  const struct {
    unsigned seed;
    int ticks_after_restore;
  } random_cases[] = {{31, 2}, {14, 1}};
  for (const auto& c : random_cases) {
    CoreRun core{{5, 0, 15000}, c.seed, {}, {}, {}};
    ASSERT_TRUE(core.Start(picture_, 203, 151));
    core.Ticks(2);
    const int32_t before = core.Animation().view_mode;
    core.Restore();
    if (c.seed == 14) {
      ASSERT_EQ(before, kViewTiled);
      ASSERT_EQ(core.Animation().view_mode, kViewGrid);
    }
    core.Ticks(c.ticks_after_restore);
    std::vector<std::string> random_environment = Environment(3 + c.ticks_after_restore, c.seed);
    random_environment.push_back("MIRVAKSCR_TEST_RESTORE_EVERY=3");
    ChildProcess module;
    StartModule(module, window, {"-view", "random"}, random_environment);
    ExpectScreenShows(window, core.frame, "random, a restore at the third tick, seed " + std::to_string(c.seed));
    EndsBySignalWithin(module, SIGTERM, 1000, "random");
  }
  const std::string pictures = folder_ + "/restored";
  ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
  const std::vector<std::string> files = {WriteTestPicture(pictures + "/a.bmp", 61, 43),
                                          WriteTestPicture(pictures + "/b.bmp", 150, 30),
                                          WriteTestPicture(pictures + "/c.bmp", 30, 140)};
  CoreRun core{{1, 1, 15000}, 31, {}, {}, {}};
  ASSERT_TRUE(core.Start(pictures, 203, 151));
  core.Ticks(2);
  const int32_t first_width = core.Animation().loaded_image.Width();
  core.Restore();
  ASSERT_NE(core.Animation().loaded_image.Width(), first_width) << "the restore brings the next picture";
  core.Ticks(2);
  XClearWindow(display_, window);
  XSync(display_, False);
  ChildProcess module;
  ASSERT_EQ(module.Start({ModuleProgram(), "-file", pictures, "-view", "centre", "-invert", "-window-id",
                          std::to_string(window)},
                         environment),
            0);
  ExpectScreenShows(window, core.frame, "folder, a restore at the third tick");
  EndsBySignalWithin(module, SIGTERM, 1000, "folder restore");
  for (const std::string& f : files) unlink(f.c_str());
  rmdir(pictures.c_str());
}

// A folder of a 200 x 200 picture (blue) and a 400 x 100 one (red), centred and in every
// other method: the first picture shows alone, and after the restore the next one shows
// alone, with nothing of the first left beside it.
TEST_F(ModuleUnderXvfb, AFoldersPicturesOfTwoSizesEachShowAloneInEveryMethod) {
  const std::string pictures = folder_ + "/two_sizes";
  ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
  const std::vector<std::string> files = {WriteChannelPicture(pictures + "/square.bmp", 200, 200, 0),
                                          WriteChannelPicture(pictures + "/wide.bmp", 400, 100, 2)};
  const Window window = MakeWindow(640, 400);
  for (int view = 0; view < 5; ++view) {
    SCOPED_TRACE(kViewNames[view]);
    int first = 0;
    for (int ticks : {2, 5}) {
      XClearWindow(display_, window);
      XSync(display_, False);
      std::vector<std::string> environment = Environment(ticks, 40u + static_cast<unsigned>(view));
      environment.push_back("MIRVAKSCR_TEST_RESTORE_EVERY=3");
      ChildProcess module;
      ASSERT_EQ(module.Start({ModuleProgram(), "-file", pictures, "-view", kViewNames[view], "-window-id",
                              std::to_string(window)},
                             environment),
                0);
      if (ticks == 2) {
        // One channel alone, and it stays so.
        ASSERT_TRUE(WaitUntil(3000, [&] {
          first = LitChannels(display_, window);
          return first == 1 || first == 2;
        })) << "channels " << first;
        SleepMsec(200);
        EXPECT_EQ(LitChannels(display_, window), first);
      } else {
        // After the restore at the third tick: the other picture alone.
        int now = 0;
        EXPECT_TRUE(WaitUntil(3000, [&] {
          now = LitChannels(display_, window);
          return now == (3 ^ first);
        })) << "channels " << now << " after the restore, " << first << " before";
      }
      EndsBySignalWithin(module, SIGTERM, 1000, "two sizes");
    }
  }
  for (const std::string& f : files) unlink(f.c_str());
  rmdir(pictures.c_str());
}

// Two modules started together on two windows, as the daemon starts one per monitor,
// with a folder and random mode and no seed given: each process seeds itself, so their
// frames differ (before, both took the time in seconds and showed the same frames).
TEST_F(ModuleUnderXvfb, TwoModulesStartedTogetherShowDifferentFrames) {
  const std::string pictures = folder_ + "/many";
  ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back(WriteTestPicture(pictures + "/p" + std::to_string(i) + ".bmp", 20 + 7 * i, 30 + 5 * i));
  }
  const Window left = MakeWindow(203, 151);
  const Window right = MakeWindow(203, 151);
  XMoveWindow(display_, right, 300, 10);  // beside the left one, as on a second monitor
  XSync(display_, False);
  // The chance that two seeds give the same method, picture and place is about 1 in 80;
  // of two pairs, at least one differs.
  int differing_pairs = 0;
  for (int pair = 0; pair < 2; ++pair) {
    ChildProcess a, b;
    const std::vector<std::string> environment = {"DISPLAY=" + server_.Name(), "MIRVAKSCR_TEST_TICKS=3"};
    ASSERT_EQ(a.Start({ModuleProgram(), "-file", pictures, "-view", "random", "-window-id", std::to_string(left)},
                      environment),
              0);
    ASSERT_EQ(b.Start({ModuleProgram(), "-file", pictures, "-view", "random", "-window-id", std::to_string(right)},
                      environment),
              0);
    ScreenPixels shown_left, shown_right;
    ASSERT_TRUE(WaitUntil(3000, [&] {
      return ReadWindowPixels(display_, left, &shown_left) == 0 && ReadWindowPixels(display_, right, &shown_right) == 0 &&
             std::count(shown_left.pixels.begin(), shown_left.pixels.end(), 0u) != static_cast<std::ptrdiff_t>(shown_left.pixels.size()) &&
             std::count(shown_right.pixels.begin(), shown_right.pixels.end(), 0u) != static_cast<std::ptrdiff_t>(shown_right.pixels.size());
    }));
    SleepMsec(300);  // both have drawn their third frame
    ASSERT_EQ(ReadWindowPixels(display_, left, &shown_left), 0);
    ASSERT_EQ(ReadWindowPixels(display_, right, &shown_right), 0);
    differing_pairs += shown_left.pixels != shown_right.pixels;
    EndsBySignalWithin(a, SIGTERM, 1000, "left");
    EndsBySignalWithin(b, SIGTERM, 1000, "right");
    XClearWindow(display_, left);
    XClearWindow(display_, right);
    XSync(display_, False);
  }
  EXPECT_GE(differing_pairs, 1);
  for (const std::string& f : files) unlink(f.c_str());
  rmdir(pictures.c_str());
}

TEST_F(ModuleUnderXvfb, ResizedWindowIsDrawnAtTheNewSize) {
  const Window window = MakeWindow(203, 151);
  ChildProcess module;
  StartModule(module, window, {"-view", "fit"}, Environment(2, 5));
  CoreRun core{{0, 0, 15000}, 5, {}, {}, {}};
  ASSERT_TRUE(core.Start(picture_, 203, 151));
  core.Ticks(2);
  ExpectScreenShows(window, core.frame, "before the resize");
  // Taller than wide now: the fit rectangle follows the new height.
  XResizeWindow(display_, window, 120, 260);
  XSync(display_, False);
  core.Resize(120, 260);
  core.Ticks(1);
  ExpectScreenShows(window, core.frame, "after the resize");
  EXPECT_TRUE(module.IsRunning());
}

TEST_F(ModuleUnderXvfb, PlainPutImageGivesTheSamePixelsWithoutSharedMemory) {
  XvfbServer plain_server;
  ASSERT_EQ(plain_server.Start("640x480x24", {"-extension", "MIT-SHM"}), 0);
  Display* plain = XOpenDisplay(plain_server.Name().c_str());
  ASSERT_NE(plain, nullptr);
  const int screen = DefaultScreen(plain);
  const Window window = XCreateSimpleWindow(plain, RootWindow(plain, screen), 0, 0, 203, 151, 0,
                                            BlackPixel(plain, screen), BlackPixel(plain, screen));
  XMapWindow(plain, window);
  XSync(plain, False);
  for (int view : {0, 2, 4}) {
    CoreRun core{{view, 1, 15000}, 11, {}, {}, {}};
    ASSERT_TRUE(core.Start(picture_, 203, 151));
    core.Ticks(3);
    ChildProcess module;
    ASSERT_EQ(module.Start({ModuleProgram(), "-file", picture_, "-view", kViewNames[view], "-invert",
                            "-window-id", std::to_string(window)},
                           {"DISPLAY=" + plain_server.Name(), "MIRVAKSCR_TEST_TICKS=3",
                            "MIRVAKSCR_TEST_SEED=11"}),
              0);
    std::string detail;
    EXPECT_EQ(WaitForPixels(plain, window, core.frame.pixels.data(), 203, 203, 151, 3000, &detail), 0)
        << kViewNames[view] << ": " << detail;
    EXPECT_EQ(CountSegmentsOf(module), 0) << "a segment without MIT-SHM";
    EndsBySignalWithin(module, SIGTERM, 1000, kViewNames[view]);
  }
  XCloseDisplay(plain);
}

// The daemon stops a module with SIGTERM; SIGINT and SIGHUP end it the same way. Each
// time the drawing segment existed while it ran and is gone after.
TEST_F(ModuleUnderXvfb, SignalsEndItWithinASecondLeavingNoSegment) {
  const Window window = MakeWindow(320, 240);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string label = strsignal(signal_number);
    ChildProcess module;
    StartModule(module, window, {}, {"DISPLAY=" + server_.Name()});
    // Two segments, the frames taking turns, both marked for removal once attached.
    ASSERT_TRUE(WaitUntil(3000, [&] { return CountSegmentsOf(module, true) == 2; }))
        << label << ": not two marked shared segments while drawing\n" << module.Output();
    EXPECT_EQ(CountSegmentsOf(module), 2) << label;
    SleepMsec(200);  // a few ticks
    EndsBySignalWithin(module, signal_number, 1000, label);
    EXPECT_TRUE(WaitUntil(1000, [&] { return CountSegmentsOf(module) == 0; })) << label;
  }
}

TEST_F(ModuleUnderXvfb, KilledModuleLeavesNoSegment) {
  const Window window = MakeWindow(320, 240);
  ChildProcess module;
  StartModule(module, window, {}, {"DISPLAY=" + server_.Name()});
  // Killed once both its segments are marked for removal: from then on nothing can leak
  // them.
  ASSERT_TRUE(WaitUntil(3000, [&] { return CountSegmentsOf(module, true) == 2; })) << module.Output();
  module.Signal(SIGKILL);
  int status = 0;
  ASSERT_EQ(module.WaitExit(1000, &status), 1);
  // The server lets go of the segment when it sees the connection close.
  EXPECT_TRUE(WaitUntil(2000, [&] { return CountSegmentsOf(module) == 0; }));
}

TEST_F(ModuleUnderXvfb, DestroyingItsWindowEndsIt) {
  const Window window = MakeWindow(320, 240);
  ChildProcess module;
  StartModule(module, window, {}, {"DISPLAY=" + server_.Name()});
  ASSERT_TRUE(WaitUntil(3000, [&] { return CountSegmentsOf(module) == 2; })) << module.Output();
  XDestroyWindow(display_, window);
  XSync(display_, False);
  ExpectEndsWithin(module, 1000, "window destroyed");
}

// Its own window closes on q, Escape and the window manager's close.
TEST_F(ModuleUnderXvfb, OwnWindowClosesOnQEscapeAndTheWindowManager) {
  const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  for (int way = 0; way < 3; ++way) {
    ChildProcess module;
    StartModule(module, 0, {}, {"DISPLAY=" + server_.Name()});
    const Window window = FindOwnWindow(3000);
    ASSERT_NE(window, 0u) << module.Output();
    XEvent event{};
    if (way < 2) {
      event.xkey.type = KeyPress;
      event.xkey.display = display_;
      event.xkey.window = window;
      event.xkey.root = DefaultRootWindow(display_);
      event.xkey.same_screen = True;
      event.xkey.keycode = XKeysymToKeycode(display_, way == 0 ? XK_q : XK_Escape);
      XSendEvent(display_, window, False, KeyPressMask, &event);
    } else {
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(delete_window);
      XSendEvent(display_, window, False, NoEventMask, &event);
    }
    XSync(display_, False);
    ExpectEndsWithin(module, 1000, way == 0 ? "q" : way == 1 ? "Escape" : "WM_DELETE_WINDOW");
  }
}

// A picture that does not open: the reason on the window, in white on black, and the
// module keeps running (one that exits is started again and again by the daemon).
TEST_F(ModuleUnderXvfb, BadPictureShowsTheReasonAndKeepsRunning) {
  // A two-level picture opens but is refused, as the Windows saver refuses it.
  const std::string two_level = folder_ + "/two-level.bmp";
  {
    DibImage bilevel;
    ASSERT_NE(bilevel.Create(33, 17, kPixelBilevel), 0);
    ASSERT_EQ(SaveBmp(bilevel.Block(), bilevel.BlockSize(), two_level.c_str()), 1);
  }
  const struct {
    std::string path, reason;
  } cases[] = {
      {folder_ + "/missing.bmp", "no such file"},
      {two_level, "two-level pictures are not supported"},
      {folder_ + "/empty", "the folder holds no picture that can be opened"},
  };
  ASSERT_EQ(mkdir((folder_ + "/empty").c_str(), 0755), 0);
  const Window window = MakeWindow(400, 200);
  for (const auto& c : cases) {
    XClearWindow(display_, window);
    XSync(display_, False);
    ChildProcess module;
    ASSERT_EQ(module.Start({ModuleProgram(), "-file", c.path, "-window-id", std::to_string(window)},
                           {"DISPLAY=" + server_.Name()}),
              0);
    int white = 0;
    ASSERT_TRUE(WaitUntil(3000, [&] {
      ScreenPixels screen;
      if (ReadWindowPixels(display_, window, &screen) != 0) return false;
      white = 0;
      for (uint32_t p : screen.pixels) white += p == 0xFFFFFFu;
      return white > 100;
    })) << module.Output();
    SleepMsec(300);
    EXPECT_TRUE(module.IsRunning()) << c.path;
    EXPECT_NE(module.Output().find("cannot open " + c.path + ": " + c.reason), std::string::npos)
        << module.Output();
    EndsBySignalWithin(module, SIGTERM, 1000, c.path);
  }
  unlink(two_level.c_str());
  rmdir((folder_ + "/empty").c_str());
}

// Fit at the screen's scale: a 1600 x 1200 picture on an 800 x 450 window (fitted to
// 800 x 600, cropped, as a 4000 x 3000 photo on a 1920 x 1080 screen) shows, tick by
// tick and through a restore, the frames of its own area shrink saved as a file.
TEST_F(ModuleUnderXvfb, FitShowsThePictureAsItsAreaShrinkWould) {
  const std::string large = WriteTestPicture(folder_ + "/large.bmp", 1600, 1200);
  ASSERT_FALSE(large.empty());
  const std::string shrunk_path = folder_ + "/shrunk.bmp";
  {
    DibImage picture, shrunk;
    ASSERT_GT(picture.LoadFromFile(large.c_str()), 0);
    ASSERT_EQ(ShrinkByArea(picture, 800, 600, shrunk), kShrinkDone);
    ASSERT_EQ(SaveBmp(shrunk.Block(), shrunk.BlockSize(), shrunk_path.c_str()), 1);
  }
  const Window window = MakeWindow(800, 450);
  for (const int ticks : {1, 4}) {
    CoreRun core{{kViewFit, 0, 15000}, 5, {}, {}, {}};
    ASSERT_TRUE(core.Start(shrunk_path, 800, 450));
    ASSERT_EQ(core.Animation().working_image.Width(), 800) << "the shrink itself fits as it is";
    for (int tick = 1; tick <= ticks; ++tick) {
      core.saver->Run(tick % 3 == 0 ? SaverEvent::kRestore : SaverEvent::kDissolve);
      core.saver->FinishStep();
    }
    for (const std::string& file : {large, shrunk_path}) {
      const std::string label = file + ", " + std::to_string(ticks) + " ticks";
      XClearWindow(display_, window);
      XSync(display_, False);
      std::vector<std::string> environment = Environment(ticks, 5);
      environment.push_back("MIRVAKSCR_TEST_RESTORE_EVERY=3");
      ChildProcess module;
      ASSERT_EQ(module.Start({ModuleProgram(), "-file", file, "-view", "fit", "-window-id", std::to_string(window)},
                             environment),
                0);
      ExpectScreenShows(window, core.frame, label);
      EndsBySignalWithin(module, SIGTERM, 1000, label);
    }
  }
  unlink(large.c_str());
  unlink(shrunk_path.c_str());
}

TEST(ModuleCommandLine, BadOptionsGiveTheUsageLineAndStatus64) {
  const std::vector<std::vector<std::string>> cases = {
      {"-bogus"}, {"-view", "stretch"}, {"-restore", "x"}, {"--window-id"}, {"stray"}};
  for (const auto& options : cases) {
    std::vector<std::string> argv = {ModuleProgram()};
    argv.insert(argv.end(), options.begin(), options.end());
    ChildProcess module;
    ASSERT_EQ(module.Start(argv, {"DISPLAY=:9999"}), 0);
    int status = -1;
    ASSERT_EQ(module.WaitExit(3000, &status), 1) << options[0];
    EXPECT_EQ(WEXITSTATUS(status), 64) << options[0];
    EXPECT_NE(module.Output().find("usage: mirvakscr "), std::string::npos) << module.Output();
  }
  ChildProcess help;
  ASSERT_EQ(help.Start({ModuleProgram(), "--help"}, {"DISPLAY=:9999"}), 0);
  int status = -1;
  ASSERT_EQ(help.WaitExit(3000, &status), 1);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(help.Output().find("-window-id"), std::string::npos);
}

}  // namespace
}  // namespace mirvak
