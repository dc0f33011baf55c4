// The presenter under Xvfb: a put the server has not read yet, and the wait before the
// frame is written again. Another client grabs the server, so that the module's put stays
// unread for as long as the test wants.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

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
    ASSERT_EQ(presenter.Open(display_, window_, attributes.visual, attributes.depth, shared_memory, &reason), 0)
        << reason;
    ASSERT_EQ(presenter.Resize(kWidth, kHeight), 0);
    ASSERT_EQ(presenter.ComposesInPlace(), 1);
    ASSERT_EQ(presenter.Route() == PresentRoute::kSharedMemory, shared_memory != 0);
  }

  XvfbServer server_;
  Display* display_ = nullptr;
  Display* other_ = nullptr;  // the client that grabs the server
  Window window_ = 0;
};

// The frame written once AwaitFrame returns never reaches the window: the server had
// read the put before. A shared-memory put is only sent: Present returns while the server
// is grabbed and cannot have read it. On the plain route Xlib holds the pixels.
TEST_F(PresenterUnderXvfb, TheFrameIsWrittenOnlyOnceTheServerHasReadThePut) {
  for (int32_t shared_memory : {1, 0}) {
    SCOPED_TRACE(shared_memory != 0 ? "MIT-SHM" : "XPutImage");
    X11Presenter presenter;
    OpenPresenter(presenter, shared_memory);
    const FrameBuffer frame = presenter.Frame();
    PaintFrame(frame, 1);
    std::vector<uint32_t> shown(frame.pixels, frame.pixels + static_cast<int64_t>(kWidth) * kHeight);

    XGrabServer(other_);
    XSync(other_, False);
    std::atomic<bool> present_returned{false};
    bool returned_while_grabbed = false;
    std::thread release([&] {
      SleepMsec(400);
      returned_while_grabbed = present_returned.load();
      XUngrabServer(other_);
      XFlush(other_);
    });
    presenter.Present();
    present_returned = true;
    presenter.AwaitFrame();
    PaintFrame(frame, 2);  // the next frame, not put
    release.join();
    if (shared_memory != 0) {
      EXPECT_TRUE(returned_while_grabbed) << "the shared-memory put waited for the server";
    }
    XSync(display_, False);

    std::string detail;
    EXPECT_EQ(WaitForPixels(other_, window_, shown.data(), kWidth, kWidth, kHeight, 2000, &detail), 0) << detail;
    // The written frame is the one the next put shows.
    presenter.PresentAndWait();
    EXPECT_EQ(WaitForPixels(other_, window_, frame.pixels, kWidth, kWidth, kHeight, 2000, &detail), 0) << detail;
  }
}

}  // namespace
}  // namespace mirvak
