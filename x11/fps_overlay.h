// -fps: the frame rate and load drawn in the window's lower left corner over each frame
// once it is put, white on a black box, in the "fixed" font.
#pragma once

#include <X11/Xlib.h>

#include "x11/fps_meter.h"
#include "x11/window_pen.h"

namespace mirvak {

class FpsOverlay {
 public:
  void Open(Display* display, Drawable window);
  // A frame was put at now_us after busy_us of work: counts it and draws the lines on
  // a window of height pixels.
  void FramePut(int64_t now_us, int64_t busy_us, int height);
  void Close();

 private:
  WindowPen pen_;
  FpsMeter meter_;
};

}  // namespace mirvak
