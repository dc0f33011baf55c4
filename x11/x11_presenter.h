// Puts a composed frame on a window: one XShmPutImage from a shared segment when the
// server offers MIT-SHM on a local connection, else XPutImage. The presenter owns the
// frame the saver composes into: the image's own memory when the window's pixels are
// laid out as the frame's (0x00RRGGBB in 32 bits, the usual 24-bit visual), so nothing is
// copied, else a frame of its own converted into the image on each put.
// A shared-memory put returns at once: the server copies the segment while the module
// goes on with its tick. Two segments take turns, so the server may still be copying
// one while the next frame is composed into the other; BeginFrame makes the other the
// frame, brought up to what the window shows, once the server has read it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <string>

#include "saver/frame_composer.h"
#include "saver/view_geometry.h"
#include "x11/pixel_format.h"

namespace mirvak {

enum class PresentRoute { kSharedMemory, kPlainPut };

class X11Presenter {
 public:
  X11Presenter() = default;
  ~X11Presenter();
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;

  // Prepares drawing on window with its visual and depth; without allow_shared_memory it
  // keeps to XPutImage. False with a reason when the module cannot draw on the visual.
  bool Open(Display* display, Drawable window, Visual* visual, int depth, bool allow_shared_memory,
            std::string* reason);
  // Makes the image and the frame width x height (both positive), the frame all black.
  // False when memory is short (there is no frame then).
  bool Resize(int32_t width, int32_t height);
  // The frame to compose into; valid until the next BeginFrame, Resize or Close.
  const FrameBuffer& Frame() const { return frame_; }
  // Makes ready the frame of the next tick, which will overwrite cover (the rest of the
  // frame must hold what the last frame held): with two segments the other one becomes
  // the frame, once the server has read its last put, and the parts of the last
  // frame's changes (FrameWritten) outside cover are copied into it; with one, waits
  // until the server has read the last put when the frame is the image's memory. Call it
  // before writing into Frame(), and read Frame() again after it.
  void BeginFrame(const DrawRect& cover);
  // Waits until the server has read every put sent.
  void AwaitPuts();
  // Says that the frame was written inside area since BeginFrame.
  void FrameWritten(const DrawRect& area);
  // Puts the frame on the window at its origin, converted when it is not the image's
  // own memory. A shared-memory put is only sent (the server reads the segment later);
  // a plain put leaves with the pixels in Xlib's buffer, and waits for the server.
  void Present();
  // The same put, then waiting until the server has read it: the plain reference of
  // Present followed by waiting for every put.
  void PresentAndWait();
  void Close();
  // Whether the saver composes straight into the image's memory.
  bool ComposesInPlace() const { return in_place_; }
  // Whether the frame is a shared segment the server reads after Present returns, not a
  // frame the module or Xlib reads again itself.
  bool ServerReadsFrame() const { return in_place_ && images_[0].attached; }
  // How many images the frames take turns in: 2 with MIT-SHM and the frame in place,
  // else 1.
  int32_t ImageCount() const { return image_count_; }

  PresentRoute Route() const { return route_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const PixelFormat& Format() const { return format_; }

 private:
  // An image with, on the shared-memory route, its segment.
  struct PutImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    // The request number of a put the server may still be reading, or 0.
    unsigned long pending_put = 0;
  };

  void FreeImages();
  void FreeImage(PutImage& put);
  bool CreateSharedImage(PutImage& put, int32_t width, int32_t height);
  bool CreatePlainImage(PutImage& put, int32_t width, int32_t height);
  void AwaitImage(PutImage& put);
  FrameBuffer ImageFrame(const PutImage& put) const;

  Display* display_ = nullptr;
  Drawable window_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  GC gc_ = nullptr;
  PixelFormat format_{};
  std::unique_ptr<PixelConverter> converter_;
  PresentRoute route_ = PresentRoute::kPlainPut;
  PutImage images_[2];
  int32_t image_count_ = 0;
  int32_t current_ = 0;     // the image of the frame
  DrawRect changed_{};      // what the frame's writes changed since BeginFrame
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool in_place_ = false;
  uint32_t* own_frame_ = nullptr;  // from calloc, when not composing in place
  FrameBuffer frame_{nullptr, 0, 0, 0};
};

// Whether the connection is a local (Unix-domain) socket, where a shared segment is
// visible to the server.
bool ConnectionIsLocal(Display* display);

}  // namespace mirvak
