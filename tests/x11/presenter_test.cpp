// The presenter under Xvfb: a put the server has not read yet, and the wait before the
// frame is written again. Another client grabs the server, so that the module's put stays
// unread for as long as the test wants.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "x11/x11_errors.h"
#include "x11/x11_presenter.h"
#include "x11_test_support.h"

namespace mirvak {
namespace {

constexpr int kWidth = 67;
constexpr int kHeight = 41;

// Every pixel of the frame a colour of its own, different for each seed.
void PaintFrame(const FrameBuffer& frame, uint32_t seed) {
  for (int32_t y = 0; y < frame.height; ++y) {
    for (int32_t x = 0; x < frame.width; ++x) {
      frame.pixels[static_cast<int64_t>(y) * frame.stride + x] =
          (static_cast<uint32_t>(x * 3 + y * 7) * 0x010203u + seed * 0x3f1d05u) & 0x00FFFFFFu;
    }
  }
}

class PresenterUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallX11ErrorHandlers();
    ASSERT_EQ(server_.Start("640x480x24"), 0) << "Xvfb did not start";
    display_ = XOpenDisplay(server_.Name().c_str());
    other_ = XOpenDisplay(server_.Name().c_str());
    ASSERT_NE(display_, nullptr);
    ASSERT_NE(other_, nullptr);
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 5, 5, kWidth, kHeight, 0,
                                  BlackPixel(display_, screen), BlackPixel(display_, screen));
    XMapWindow(display_, window_);
    XSync(display_, False);
  }

  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    if (other_ != nullptr) XCloseDisplay(other_);
  }

  // Opens the presenter on the window, with or without MIT-SHM.
  void OpenPresenter(X11Presenter& presenter, int32_t shared_memory) {
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(display_, window_, &attributes), 0);
    std::string reason;
    ASSERT_TRUE(presenter.Open(display_, window_, attributes.visual, attributes.depth, shared_memory != 0, &reason))
        << reason;
    ASSERT_TRUE(presenter.Resize(kWidth, kHeight));
    ASSERT_TRUE(presenter.ComposesInPlace());
    ASSERT_EQ(presenter.Route() == PresentRoute::kSharedMemory, shared_memory != 0);
  }

  XvfbServer server_;
  Display* display_ = nullptr;
  Display* other_ = nullptr;  // the client that grabs the server
  Window window_ = 0;
};

// Runs first and then next while another client holds the server grabbed for 400 ms:
// the presenter's requests wait unread until then. Returns whether first had returned
// by then.
template <typename First, typename Next>
bool ReturnsWhileGrabbed(Display* other, First first, Next next) {
  XGrabServer(other);
  XSync(other, False);
  std::atomic<bool> returned{false};
  bool returned_while_grabbed = false;
  std::thread release([&] {
    SleepMsec(400);
    returned_while_grabbed = returned.load();
    XUngrabServer(other);
    XFlush(other);
  });
  first();
  returned = true;
  next();
  release.join();
  return returned_while_grabbed;
}

// A frame is written only once the server has read its last put: the frame written
// after BeginFrame never reaches the window before it is put. With two segments the
// put and the next frame's BeginFrame return while the server is grabbed and cannot
// have read anything, and the frame after that, in the first segment again, waits for
// its put. On the plain route Xlib holds the pixels once the put returns.
TEST_F(PresenterUnderXvfb, AFrameIsWrittenOnlyOnceTheServerHasReadItsLastPut) {
  for (int32_t shared_memory : {1, 0}) {
    SCOPED_TRACE(shared_memory != 0 ? "MIT-SHM" : "XPutImage");
    X11Presenter presenter;
    OpenPresenter(presenter, shared_memory);
    ASSERT_EQ(presenter.ImageCount(), shared_memory != 0 ? 2 : 1);
    const DrawRect whole{0, 0, kWidth, kHeight};
    const int64_t pixels = static_cast<int64_t>(kWidth) * kHeight;
    std::vector<uint32_t> shown;
    const bool returned = ReturnsWhileGrabbed(
        other_,
        [&] {
          presenter.BeginFrame(whole);
          PaintFrame(presenter.Frame(), 1);
          shown.assign(presenter.Frame().pixels, presenter.Frame().pixels + pixels);
          presenter.FrameWritten(whole);
          presenter.Present();
          presenter.BeginFrame(whole);  // the other segment: nothing to wait for
          PaintFrame(presenter.Frame(), 2);
          presenter.FrameWritten(whole);
        },
        [&] {
          presenter.BeginFrame(whole);  // the first segment again: its put is read first
          PaintFrame(presenter.Frame(), 3);
          presenter.FrameWritten(whole);
        });
    if (shared_memory != 0) {
      EXPECT_TRUE(returned) << "a put or the next frame waited for the server";
    }
    XSync(display_, False);
    std::string detail;
    EXPECT_EQ(WaitForPixels(other_, window_, shown.data(), kWidth, kWidth, kHeight, 2000, &detail), 0) << detail;
    // The frame written last is the one the next put shows.
    presenter.PresentAndWait();
    EXPECT_EQ(WaitForPixels(other_, window_, presenter.Frame().pixels, kWidth, kWidth, kHeight, 2000, &detail), 0)
        << detail;
  }
}

// Frames that each change only a rectangle, as a plain frame of the test's own gets them:
// the two segments taking turns show, frame after frame, what that frame holds, and each
// new frame holds it outside what it is about to overwrite. The covers are the moving
// picture's (a step each frame), one that does not cover its own writes, fixed ones and
// none at all.
TEST_F(PresenterUnderXvfb, FramesTakingTurnsShowWhatOneFrameWould) {
  struct Step {
    DrawRect cover;    // what the next frame is said to overwrite
    DrawRect written;  // what it then writes, inside cover unless cover is empty
  };
  const std::vector<std::vector<Step>> sequences = {
      {{{10, 5, 20, 15}, {10, 5, 20, 15}}, {{11, 6, 20, 15}, {11, 6, 20, 15}}, {{12, 7, 20, 15}, {12, 7, 20, 15}},
       {{11, 8, 20, 15}, {11, 8, 20, 15}}, {{-3, -2, 20, 15}, {-3, -2, 20, 15}}},
      {{{0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}}, {{}, {40, 30, 50, 50}}, {{}, {2, 2, 3, 3}},
       {{0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}}},
      {{{5, 5, 9, 9}, {5, 5, 9, 9}}, {{30, 10, 9, 9}, {30, 10, 9, 9}}, {{5, 5, 9, 9}, {5, 5, 9, 9}},
       {{50, 30, 40, 40}, {50, 30, 40, 40}}},
  };
  uint32_t seed = 10;
  for (size_t s = 0; s < sequences.size(); ++s) {
    X11Presenter presenter;
    OpenPresenter(presenter, 1);
    ASSERT_EQ(presenter.ImageCount(), 2);
    std::vector<uint32_t> plain(static_cast<size_t>(kWidth) * kHeight, 0);
    for (size_t i = 0; i < sequences[s].size(); ++i) {
      const Step& step = sequences[s][i];
      presenter.BeginFrame(step.cover);
      const FrameBuffer frame = presenter.Frame();
      // What it holds outside the cover is the plain frame's.
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          const DrawRect& c = step.cover;
          if (x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height) continue;
          ASSERT_EQ(frame.pixels[y * kWidth + x], plain[static_cast<size_t>(y * kWidth + x)])
              << "sequence " << s << " frame " << i << " pixel " << x << "," << y;
        }
      }
      ++seed;
      const DrawRect& r = step.written;
      for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.height, kHeight); ++y) {
        for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.width, kWidth); ++x) {
          const uint32_t colour = (seed * 0x1f3a5u + static_cast<uint32_t>(x * 131 + y * 17)) & 0x00FFFFFFu;
          frame.pixels[y * kWidth + x] = colour;
          plain[static_cast<size_t>(y * kWidth + x)] = colour;
        }
      }
      presenter.FrameWritten(r);
      presenter.Present();
      std::string detail;
      ASSERT_EQ(WaitForPixels(other_, window_, plain.data(), kWidth, kWidth, kHeight, 2000, &detail), 0)
          << "sequence " << s << " frame " << i << ": " << detail;
    }
  }
}

}  // namespace
}  // namespace mirvak
