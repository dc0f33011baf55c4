// The built mirvakscr under the real XScreenSaver daemon (xscreensaver 6), run as an
// unprivileged user on an Xvfb of the test's own: activation shows the picture and then
// its dissolve, deactivation ends the module, and a bad picture shows its reason from
// one module process that is never restarted. The daemon's home folder holds copies of
// all it runs, so that the tests pass from a checkout that user cannot enter.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "saver/frame_composer.h"
#include "saver/sample_picture.h"
#include "saver/saver_animation.h"
#include "x11_test_support.h"

namespace mirvak {
namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

uint64_t HashPixels(const uint32_t* pixels, size_t count) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < count; ++i) {
    hash = (hash ^ (pixels[i] & 0xFFFFFFu)) * 1099511628211ull;
  }
  return hash;
}

class ModuleUnderTheDaemon : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { XSetErrorHandler(IgnoreXError); }

  void SetUp() override {
    const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    std::vector<std::string> more_screens;
    for (int screen = 1; screen < screens_; ++screen) {
      more_screens.insert(more_screens.end(), {"-screen", std::to_string(screen), size});
    }
    ASSERT_EQ(server_.Start(size, more_screens), 0);
    display_ = XOpenDisplay(server_.Name().c_str());
    ASSERT_NE(display_, nullptr);
    home_folder_ = std::make_unique<testing::FolderForAnotherUser>("mirvakscr-daemon");
    ASSERT_TRUE(home_folder_->Made());
    home_ = home_folder_->Path();
    module_ = home_folder_->Copy(ModuleProgram());
    ASSERT_FALSE(module_.empty()) << ModuleProgram();
  }

  void TearDown() override {
    if (daemon_.Pid() > 0) {
      daemon_.Signal(SIGTERM);
      int status = 0;
      daemon_.WaitExit(3000, &status);
    }
    if (display_ != nullptr) XCloseDisplay(display_);
    server_.Stop();
    home_folder_.reset();
  }

  // The daemon's settings: no splash, fade or lock, one module by its absolute path.
  void StartDaemon(const std::string& module_arguments, const std::string& more_settings = "") {
    {
      std::ofstream settings(home_ + "/.xscreensaver");
      settings << "mode: one\nselected: 0\nsplash: False\nfade: False\nunfade: False\n"
                  "lock: False\ncycle: 0:00:00\ntimeout: 0:30:00\n"
               << more_settings << "programs: \"MirvakScr\" "
               << module_ << " " << module_arguments << " \\n\\\n\n";
    }
    // The daemon refuses to start modules as root.
    ASSERT_TRUE(home_folder_->GiveToUnprivilegedUser());
    std::vector<std::string> argv = testing::AsUnprivilegedUser();
    const std::vector<std::string> rest = {"/usr/bin/env", "-i", "HOME=" + home_, "USER=nobody",
                                           "LOGNAME=nobody", "PATH=/usr/bin:/bin",
                                           "DISPLAY=" + server_.Name(), "/usr/bin/xscreensaver",
                                           "--no-splash", "--log", home_ + "/daemon.log"};
    argv.insert(argv.end(), rest.begin(), rest.end());
    ASSERT_EQ(daemon_.Start(argv, {}), 0);
    ASSERT_TRUE(WaitUntil(5000, [&] { return Command("-time") == 0; })) << DaemonLog();
  }

  int Command(const std::string& what) {
    ChildProcess command;
    if (command.Start({"/usr/bin/xscreensaver-command", what}, {"DISPLAY=" + server_.Name()}) != 0) return -1;
    int status = 0;
    if (command.WaitExit(5000, &status) == 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string DaemonLog() const {
    std::ifstream log(home_ + "/daemon.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return text;
  }

  // The modules running on this test's server.
  std::vector<pid_t> Modules() const { return ProcessesOf(module_, server_.Name()); }

  bool ReadRoot(ScreenPixels* screen, int screen_number = 0) {
    return ReadWindowPixels(display_, RootWindow(display_, screen_number), screen) == 0;
  }

  // A folder of pictures the picture helper takes (PNG, at least 500 x 500), each of
  // one red value of its own, 40, 80, ... 240: the screen tells which one it shows
  // until its first dissolve step blacks it out.
  std::string WritePictureFolder() {
    const std::string folder = home_ + "/Pictures";
    if (mkdir(folder.c_str(), 0755) != 0) return "";
    for (uint32_t i = 0; i < kFolderPictures; ++i) {
      const uint8_t red = static_cast<uint8_t>(40 * (i + 1));
      const std::string path = folder + "/photo " + std::to_string(i) + ".png";
      if (!WritePng(path, 520, 500, true, [red](uint32_t, uint8_t* row) {
            for (uint32_t x = 0; x < 520; ++x) row[3 * x] = red, row[3 * x + 1] = 0, row[3 * x + 2] = 0;
          })) {
        return "";
      }
    }
    return folder;
  }

  // The red value of the folder's picture on the screen: 0 when it is black, -1 when it
  // shows anything else (the sample, a message, two pictures).
  static int RedShown(const ScreenPixels& screen) {
    int red = 0;
    for (uint32_t pixel : screen.pixels) {
      if ((pixel & 0xFFFFFFu) == 0) continue;
      const int value = static_cast<int>(pixel >> 16 & 0xFF);
      if ((pixel & 0xFFFFu) != 0 || value % 40 != 0 || (red != 0 && value != red)) return -1;
      red = value;
    }
    return red;
  }

  static constexpr uint32_t kFolderPictures = 6;

  int screens_ = 1;  // the X server's screens, as the daemon sees monitors of their own
  XvfbServer server_;
  Display* display_ = nullptr;
  std::unique_ptr<testing::FolderForAnotherUser> home_folder_;
  std::string home_;
  std::string module_;  // the copy the daemon runs
  ChildProcess daemon_;
};

// Activated, the screen shows the built-in sample tiled and then its dissolve, each
// read back equal to a frame of the portable core; deactivated, the module ends.
TEST_F(ModuleUnderTheDaemon, ActivateShowsThePictureAndItsDissolveDeactivateEndsIt) {
  // The frames the core composes, tick by tick: their hashes and tick numbers.
  std::map<uint64_t, int> frame_ticks;
  {
    DibImage picture;
    ASSERT_NE(DrawSamplePicture(&picture), 0);
    SaverAnimation animation;
    std::vector<uint32_t> pixels(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
    const FrameBuffer frame{pixels.data(), kScreenWidth, kScreenHeight, kScreenWidth};
    ASSERT_TRUE(StartSaverAnimation(animation, SaverOptions{kViewTiled, false, 0}, picture, kScreenWidth,
                                    kScreenHeight, RandomSource{}));
    for (int tick = 1; tick <= 80; ++tick) {
      DissolveTick(animation, frame);
      frame_ticks.emplace(HashPixels(pixels.data(), pixels.size()), tick);
    }
  }
  StartDaemon("-view tile -restore 0");
  ASSERT_EQ(Command("-activate"), 0);
  // Read back for 2 s; every frame seen is one of the core's.
  std::vector<int> ticks_seen;
  std::vector<int> unknown_at;
  for (int waited = 0; waited < 2000; waited += 25) {
    ScreenPixels screen;
    if (ReadRoot(&screen)) {
      const auto found = frame_ticks.find(HashPixels(screen.pixels.data(), screen.pixels.size()));
      if (found != frame_ticks.end()) {
        if (ticks_seen.empty() || ticks_seen.back() != found->second) ticks_seen.push_back(found->second);
      }
    }
    SleepMsec(25);
  }
  ASSERT_FALSE(ticks_seen.empty()) << "no frame of the core on screen within 2 s\n" << DaemonLog();
  EXPECT_LE(ticks_seen.front(), 5) << "the picture itself was not shown first";
  EXPECT_GE(ticks_seen.back(), ticks_seen.front() + 5) << "the picture did not dissolve";
  for (size_t i = 1; i < ticks_seen.size(); ++i) EXPECT_GT(ticks_seen[i], ticks_seen[i - 1]);

  ASSERT_EQ(Modules().size(), 1u);
  ASSERT_EQ(Command("-deactivate"), 0);
  // The daemon's own round trip comes first, and under a loaded machine it alone has
  // taken most of a second; a module that misses SIGTERM runs on for good.
  EXPECT_TRUE(WaitUntil(3000, [&] { return Modules().empty(); }))
      << "the module is still running 3 s after -deactivate\n" << DaemonLog();
}

// A picture that does not open: its reason on the screen, and the one module process
// keeps running (an exiting module would be started again and again).
TEST_F(ModuleUnderTheDaemon, BadPictureShowsItsReasonFromOneModuleProcess) {
  StartDaemon("-file " + home_ + "/missing.jpg");
  ASSERT_EQ(Command("-activate"), 0);
  // A module that exits is started again at once, 25 times a second: polled every
  // 10 ms, more than one would show.
  std::set<pid_t> started;
  bool message_shown = false;
  for (int waited = 0; waited < 2000; waited += 10) {
    for (pid_t pid : Modules()) started.insert(pid);
    ScreenPixels screen;
    if (!message_shown && ReadRoot(&screen)) {
      int white = 0;
      for (uint32_t p : screen.pixels) white += p == 0xFFFFFFu;
      message_shown = white > 100;
    }
    SleepMsec(10);
  }
  EXPECT_TRUE(message_shown) << "no message on the screen\n" << DaemonLog();
  EXPECT_EQ(started.size(), 1u) << DaemonLog();
  // The daemon logs every start of a module: "forked \"COMMAND\" in pid N".
  const std::string log = DaemonLog();
  const std::string forked = "forked \"" + module_;
  int starts = 0;
  for (size_t at = log.find(forked); at != std::string::npos; at = log.find(forked, at + 1)) ++starts;
  EXPECT_EQ(starts, 1) << log;
  EXPECT_EQ(Modules().size(), 1u);
  EXPECT_NE(DaemonLog().find("cannot open " + home_ + "/missing.jpg"), std::string::npos) << DaemonLog();
  ASSERT_EQ(Command("-deactivate"), 0);
  EXPECT_TRUE(WaitUntil(3000, [&] { return Modules().empty(); }))
      << "the module is still running 3 s after -deactivate\n" << DaemonLog();
}

// No -file, and the user's image preferences ask for random pictures of a folder: the
// module shows one of its pictures, through the daemon's own picture helper, and at each
// restore the one the helper gave next. Six pictures and about five restores: the same
// picture every time would be a chance of one in several thousand.
TEST_F(ModuleUnderTheDaemon, ImagePreferencesGiveAFoldersPictureAndTheNextAtEachRestore) {
  const std::string folder = WritePictureFolder();
  ASSERT_FALSE(folder.empty());
  // The dissolve slowed so that each picture shows for 400 ms before its first step.
  StartDaemon("-view centre -duration 1 -delay 400000",
              "grabDesktopImages: False\nchooseRandomImages: True\nimageDirectory: ~/Pictures\n");
  ASSERT_EQ(Command("-activate"), 0);
  std::vector<int> shown;  // the reds shown, each once per stretch on the screen
  std::set<pid_t> started;
  bool other = false;
  for (int waited = 0; waited < 7000; waited += 30) {
    for (pid_t pid : Modules()) started.insert(pid);
    ScreenPixels screen;
    if (ReadRoot(&screen)) {
      const int red = RedShown(screen);
      if (red < 0) other = true;
      if (red > 0 && (shown.empty() || shown.back() != red)) shown.push_back(red);
    }
    SleepMsec(30);
  }
  ASSERT_FALSE(shown.empty()) << "no picture of the folder on the screen\n" << DaemonLog();
  EXPECT_FALSE(other) << "something other than the folder's pictures on the screen\n" << DaemonLog();
  EXPECT_GE(std::set<int>(shown.begin(), shown.end()).size(), 2u)
      << "the restores did not show the helper's next picture\n" << DaemonLog();
  EXPECT_EQ(started.size(), 1u) << DaemonLog();
  ASSERT_EQ(Command("-deactivate"), 0);
  EXPECT_TRUE(WaitUntil(3000, [&] { return Modules().empty(); })) << DaemonLog();
}

// A desktop grab the only source the preferences allow: the module shows the desktop
// as the daemon saved it before blanking the screen (here the root's own colour), drawn
// inverted so that the screen tells it from the desktop itself.
TEST_F(ModuleUnderTheDaemon, DesktopGrabShowsTheDesktopAsItWas) {
  constexpr uint32_t kDesktop = 0x3060C0;
  constexpr uint32_t kInverted = 0xFFFFFF ^ kDesktop;
  XSetWindowBackground(display_, DefaultRootWindow(display_), kDesktop);
  XClearWindow(display_, DefaultRootWindow(display_));
  XSync(display_, False);
  StartDaemon("-view centre -invert -delay 400000", "grabDesktopImages: True\nchooseRandomImages: False\n");
  ASSERT_EQ(Command("-activate"), 0);
  const bool inverted_shown = WaitUntil(5000, [&] {
    ScreenPixels screen;
    if (!ReadRoot(&screen)) return false;
    size_t inverted = 0;
    for (uint32_t pixel : screen.pixels) inverted += (pixel & 0xFFFFFFu) == kInverted;
    return inverted * 10 >= screen.pixels.size() * 9;
  });
  EXPECT_TRUE(inverted_shown) << "the desktop, inverted, did not fill the screen\n" << DaemonLog();
  ASSERT_EQ(Modules().size(), 1u) << DaemonLog();
  ASSERT_EQ(Command("-deactivate"), 0);
  EXPECT_TRUE(WaitUntil(3000, [&] { return Modules().empty(); })) << DaemonLog();
}

class ModuleUnderTheDaemonOnTwoScreens : public ModuleUnderTheDaemon {
 protected:
  ModuleUnderTheDaemonOnTwoScreens() { screens_ = 2; }
};

// Two screens: the daemon starts a module on each, and with a folder and random mode
// each shows frames of its own (its own seed, so its own order of pictures, methods and
// start positions).
TEST_F(ModuleUnderTheDaemonOnTwoScreens, EachScreenRunsAModuleWithFramesOfItsOwn) {
  const std::string folder = WritePictureFolder();
  ASSERT_FALSE(folder.empty());
  StartDaemon("-file " + folder + " -view random -duration 1 -delay 400000");
  ASSERT_EQ(Command("-activate"), 0);
  const std::string second_screen = server_.Name() + ".1";
  ASSERT_TRUE(WaitUntil(5000, [&] {
    return Modules().size() == 1 && ProcessesOf(module_, second_screen).size() == 1;
  })) << "not one module on each screen\n" << DaemonLog();
  int both_lit = 0;
  int different = 0;
  for (int waited = 0; waited < 4000; waited += 30) {
    ScreenPixels first;
    ScreenPixels second;
    if (ReadRoot(&first, 0) && ReadRoot(&second, 1)) {
      const uint64_t a = HashPixels(first.pixels.data(), first.pixels.size());
      const uint64_t b = HashPixels(second.pixels.data(), second.pixels.size());
      if (RedShown(first) != 0 && RedShown(second) != 0) {
        ++both_lit;
        if (a != b) ++different;
      }
    }
    SleepMsec(30);
  }
  EXPECT_GT(both_lit, 0) << "the two screens never showed pictures at the same time\n" << DaemonLog();
  EXPECT_GT(different, both_lit / 2) << "the two screens showed the same frames\n" << DaemonLog();
  ASSERT_EQ(Command("-deactivate"), 0);
  EXPECT_TRUE(WaitUntil(3000, [&] { return Modules().empty() && ProcessesOf(module_, second_screen).empty(); }))
      << DaemonLog();
}

}  // namespace
}  // namespace mirvak
