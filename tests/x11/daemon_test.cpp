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
#include "x11/module_animation.h"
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
    ASSERT_EQ(server_.Start(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"), 0);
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
  void StartDaemon(const std::string& module_arguments) {
    {
      std::ofstream settings(home_ + "/.xscreensaver");
      settings << "mode: one\nselected: 0\nsplash: False\nfade: False\nunfade: False\n"
                  "lock: False\ncycle: 0:00:00\ntimeout: 0:30:00\n"
                  "programs: \"MirvakScr\" "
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

  bool ReadRoot(ScreenPixels* screen) {
    return ReadWindowPixels(display_, DefaultRootWindow(display_), screen) == 0;
  }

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
    ASSERT_EQ(StartSaverAnimation(animation, ModuleSaverSettings({2, 0, 0}), picture, kScreenWidth,
                                  kScreenHeight, LibraryRandom()),
              0);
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

}  // namespace
}  // namespace mirvak
