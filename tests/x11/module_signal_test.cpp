// SIGTERM ends the built mirvakscr at any moment: in the middle of opening a 26000 x
// 26000 picture, of its dissolve step, and at random moments of a normal run. Each time it dies of the signal (the
// daemon's log tells that from an exit) and leaves no shared segment behind. The bound
// itself (100 ms) is not asserted, the order of events is: the signal comes after the
// module began the long part and before it ended it, and the test prints the times.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "image/bmp_file.h"
#include "image/dib_image.h"
#include "x11_test_support.h"

namespace mirvak {
namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

int64_t NowMsec() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A small colour picture with some texture, quick to open and to step.
bool WriteSmallPicture(const std::string& path) {
  DibImage image;
  if (image.Create(97, 71, kPixelColour) == 0) return false;
  for (int32_t y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.Bits() + static_cast<int64_t>(y) * image.Stride();
    for (int32_t x = 0; x < 3 * image.Width(); ++x) row[x] = static_cast<uint8_t>(x * 7 + y * 3);
  }
  return SaveBmp(image.Block(), image.BlockSize(), path.c_str()) == 1;
}

class SignalsEndTheModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { XSetErrorHandler(IgnoreXError); }

  void SetUp() override {
    ASSERT_EQ(server_.Start("640x480x24"), 0) << "Xvfb did not start";
    display_ = XOpenDisplay(server_.Name().c_str());
    ASSERT_NE(display_, nullptr);
    char folder[] = "/tmp/mirvakscr-signal-test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 320, 240, 0,
                                  BlackPixel(display_, screen), BlackPixel(display_, screen));
    XMapWindow(display_, window_);
    XSync(display_, False);
  }

  void TearDown() override {
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(folder_.c_str());
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  std::string File(const std::string& name) {
    files_.push_back(folder_ + "/" + name);
    return files_.back();
  }

  void StartModule(ChildProcess& module, const std::string& picture, const char* view = "centre") {
    ASSERT_EQ(module.Start({ModuleProgram(), "-file", picture, "-view", view, "-window-id",
                            std::to_string(window_)},
                           {"DISPLAY=" + server_.Name(), "MIRVAKSCR_TEST_TRACE=1"}),
              0);
  }

  // Sends the signal, and expects the module to die of it and its segments to go.
  // Returns the milliseconds from the signal to its end (-1 when it did not end).
  int64_t ExpectDiesOf(ChildProcess& module, int signal_number, const std::string& label) {
    const int64_t sent = NowMsec();
    module.Signal(signal_number);
    int status = -1;
    if (module.WaitExit(10000, &status) != 1) {
      ADD_FAILURE() << label << ": still running 10 s after the signal\n" << module.Output();
      return -1;
    }
    const int64_t took = NowMsec() - sent;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << label << ": wait status " << status << "\n" << module.Output();
    EXPECT_TRUE(WaitUntil(2000, [&] { return CountSegmentsOf(module) == 0; })) << label << ": a segment is left";
    return took;
  }

  // Whether pid is a process that has not ended (gone or a zombie is ended).
  static bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
  }

  static bool Traced(const ChildProcess& module, const std::string& what) {
    return module.Output().find("mirvakscr: trace: " + what + "\n") != std::string::npos;
  }

  XvfbServer server_;
  Display* display_ = nullptr;
  Window window_ = 0;
  std::string folder_;
  std::vector<std::string> files_;
};

// The largest square picture of one byte per pixel that the module's limits let one
// step run on: its decode takes more than a second, its first step a good part of a
// second (the new block's pages are touched for the first time). The signal comes
// after each has begun; the module must end before it ends. The moving picture is
// stepped whole (a centred one larger than the window only where it can be seen).
TEST_F(SignalsEndTheModule, DuringTheOpenAndTheStepOfA26000SquarePicture) {
  const std::string picture = File("large.png");
  ASSERT_TRUE(WritePng(picture, 26000, 26000, false, [](uint32_t, uint8_t* row) { std::memset(row, 128, 26000); }));
  const struct {
    const char* part;
    int after_ms;
    int signal_number;
  } cases[] = {{"open", 200, SIGTERM}, {"step", 0, SIGTERM}, {"open", 200, SIGHUP}};
  for (const auto& c : cases) {
    const std::string label = std::string(strsignal(c.signal_number)) + " during the " + c.part;
    ChildProcess module;
    StartModule(module, picture, "moving");
    ASSERT_TRUE(WaitUntil(60000, [&] { return Traced(module, std::string(c.part) + " begin") || !module.IsRunning(); }))
        << label << "\n" << module.Output();
    ASSERT_TRUE(module.IsRunning()) << label << "\n" << module.Output();
    SleepMsec(c.after_ms);
    const int64_t took = ExpectDiesOf(module, c.signal_number, label);
    EXPECT_FALSE(Traced(module, std::string(c.part) + " end")) << label << ": the " << c.part << " ended first";
    std::printf("%s of 26000 x 26000: ended in %lld ms\n", label.c_str(), static_cast<long long>(took));
  }
}

// Another client holds the server grabbed (as the daemon may while it fades): the
// module's requests wait, and its end must not.
TEST_F(SignalsEndTheModule, WhileAnotherClientGrabsTheServer) {
  const std::string picture = File("small.bmp");
  ASSERT_TRUE(WriteSmallPicture(picture));
  for (int signal_number : {SIGTERM, SIGHUP}) {
    const std::string label = std::string(strsignal(signal_number)) + " under a grab";
    ChildProcess module;
    StartModule(module, picture);
    ASSERT_TRUE(WaitUntil(3000, [&] { return CountSegmentsOf(module, true) == 2; })) << module.Output();
    SleepMsec(100);  // drawing, then waiting on the grab
    XGrabServer(display_);
    XSync(display_, False);
    SleepMsec(100);
    const int64_t sent = NowMsec();
    module.Signal(signal_number);
    int status = -1;
    const bool ended = module.WaitExit(3000, &status) == 1;
    const int64_t took = NowMsec() - sent;
    XUngrabServer(display_);
    XSync(display_, False);
    ASSERT_TRUE(ended) << label << ": still running 3 s after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << label << ": wait status " << status;
    EXPECT_TRUE(WaitUntil(2000, [&] { return CountSegmentsOf(module) == 0; })) << label << ": a segment is left";
    std::printf("%s: ended in %lld ms\n", label.c_str(), static_cast<long long>(took));
  }
}

// No -file, and the image preferences name a folder: the module waits for the picture
// helper's first answer before it shows anything. A helper that never answers is still
// running when the signal comes; it must end with the module, not linger for its 30 s.
TEST_F(SignalsEndTheModule, WhileItWaitsForThePictureHelperTheHelperEndsToo) {
  const std::string pid_file = File("helper.pid");
  const std::string helper = File("xscreensaver-getimage-file");
  {
    std::ofstream script(helper);
    script << "#!/bin/sh\necho $$ > '" << pid_file << ".new' && mv '" << pid_file << ".new' '" << pid_file
           << "'\nexec sleep 30\n";
  }
  ASSERT_EQ(chmod(helper.c_str(), 0700), 0);
  {
    std::ofstream preferences(File(".xscreensaver"));
    preferences << "chooseRandomImages: True\nimageDirectory: " << folder_ << "\n";
  }
  for (int signal_number : {SIGTERM, SIGHUP}) {
    const std::string label = std::string(strsignal(signal_number)) + " while the helper runs";
    unlink(pid_file.c_str());
    ChildProcess module;
    ASSERT_EQ(module.Start({ModuleProgram(), "-view", "centre", "-window-id", std::to_string(window_)},
                           {"DISPLAY=" + server_.Name(), "HOME=" + folder_, "PATH=" + folder_ + ":/usr/bin:/bin"}),
              0);
    pid_t helper_pid = 0;
    ASSERT_TRUE(WaitUntil(10000, [&] {
      std::ifstream file(pid_file);
      return static_cast<bool>(file >> helper_pid);
    })) << label << ": the helper did not start\n" << module.Output();
    ASSERT_GT(helper_pid, 0);
    ExpectDiesOf(module, signal_number, label);
    EXPECT_TRUE(WaitUntil(2000, [&] { return !Alive(helper_pid); })) << label << ": the helper outlived the module";
    if (Alive(helper_pid)) kill(helper_pid, SIGKILL);
  }
  unlink((pid_file + ".new").c_str());
}

// Whoever starts the module may hold the signals back (a shell's job control, a
// launcher that blocks them around its fork): the module lets them through itself.
TEST_F(SignalsEndTheModule, AlsoWhenStartedWithTheSignalsHeldBack) {
  const std::string picture = File("small.bmp");
  ASSERT_TRUE(WriteSmallPicture(picture));
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, signal_number);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string label = std::string(strsignal(signal_number)) + ", started held back";
    ChildProcess module;
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &ending, &before), 0);
    StartModule(module, picture);  // the child inherits the mask across fork and exec
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(WaitUntil(3000, [&] { return CountSegmentsOf(module, true) == 2; })) << label << "\n"
                                                                                     << module.Output();
    ExpectDiesOf(module, signal_number, label);
  }
}

// A normal run with a small picture, signalled at random moments of its first quarter
// second: while it starts, opens, makes its segments, composes, steps or waits.
TEST_F(SignalsEndTheModule, AtRandomMomentsOfANormalRun) {
  const std::string picture = File("small.bmp");
  ASSERT_TRUE(WriteSmallPicture(picture));
  std::mt19937 random(20270103);
  std::uniform_int_distribution<int> moment(0, 250);
  int64_t longest = 0;
  for (int run = 0; run < 50; ++run) {
    const int after = moment(random);
    const std::string label = "run " + std::to_string(run) + ", " + std::to_string(after) + " ms after the start";
    ChildProcess module;
    StartModule(module, picture);
    SleepMsec(after);
    longest = std::max(longest, ExpectDiesOf(module, SIGTERM, label));
    if (HasFatalFailure()) return;
  }
  std::printf("50 random moments: the longest end took %lld ms\n", static_cast<long long>(longest));
}

}  // namespace
}  // namespace mirvak
