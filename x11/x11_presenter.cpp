#include "x11/x11_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#include "x11/x11_errors.h"

namespace mirvak {

int32_t ConnectionIsLocal(Display* display) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return address.ss_family == AF_UNIX ? 1 : 0;
}

X11Presenter::~X11Presenter() { Close(); }

int32_t X11Presenter::Open(Display* display, Drawable window, Visual* visual, int depth,
                           int32_t allow_shared_memory, std::string* reason) {
  Close();
  // The server's image format at this depth: bits per pixel and byte order.
  int bits_per_pixel = 0;
  int formats = 0;
  XPixmapFormatValues* list = XListPixmapFormats(display, &formats);
  for (int i = 0; list != nullptr && i < formats; ++i) {
    if (list[i].depth == depth) bits_per_pixel = list[i].bits_per_pixel;
  }
  if (list != nullptr) XFree(list);
  VisualDescription description{};
  // The class of a Visual is spelt c_class when compiled as C++.
  description.is_true_colour = visual->c_class == TrueColor ? 1 : 0;
  description.depth = depth;
  description.bits_per_pixel = bits_per_pixel;
  description.msb_first = ImageByteOrder(display) == MSBFirst ? 1 : 0;
  description.red_mask = static_cast<uint32_t>(visual->red_mask);
  description.green_mask = static_cast<uint32_t>(visual->green_mask);
  description.blue_mask = static_cast<uint32_t>(visual->blue_mask);
  if (DescribePixelFormat(description, &format_, reason) != 0) return 1;
  display_ = display;
  window_ = window;
  visual_ = visual;
  depth_ = depth;
  converter_ = std::make_unique<PixelConverter>(format_);
  gc_ = XCreateGC(display, window, 0, nullptr);
  route_ = allow_shared_memory != 0 && XShmQueryExtension(display) && ConnectionIsLocal(display) != 0
               ? PresentRoute::kSharedMemory
               : PresentRoute::kPlainPut;
  return 0;
}

int32_t X11Presenter::CreateSharedImage(int32_t width, int32_t height) {
  image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                           &segment_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image_ == nullptr) return 1;
  const int64_t bytes = static_cast<int64_t>(image_->bytes_per_line) * image_->height;
  segment_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(bytes), IPC_CREAT | 0600);
  if (segment_.shmid < 0) {
    FreeImage();
    return 1;
  }
  segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
  if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    segment_.shmaddr = nullptr;
    FreeImage();
    return 1;
  }
  image_->data = segment_.shmaddr;
  segment_.readOnly = False;
  X11Errors().quiet = 1;
  ResetX11Errors();
  XShmAttach(display_, &segment_);
  XSync(display_, False);
  const int attach_failed = X11Errors().last_error_code != 0;
  X11Errors().quiet = 0;
  // Marked for removal as soon as the server holds it: the segment then goes away with
  // the last detach, however the process ends.
  shmctl(segment_.shmid, IPC_RMID, /*buf=*/nullptr);
  if (attach_failed) {
    FreeImage();
    return 1;
  }
  segment_attached_ = 1;
  return 0;
}

int32_t X11Presenter::CreatePlainImage(int32_t width, int32_t height) {
  image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image_ == nullptr) return 1;
  const int64_t bytes = static_cast<int64_t>(image_->bytes_per_line) * image_->height;
  image_->data = static_cast<char*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (image_->data == nullptr) {
    FreeImage();
    return 1;
  }
  return 0;
}

int32_t X11Presenter::Resize(int32_t width, int32_t height) {
  if (display_ == nullptr || width <= 0 || height <= 0) return 1;
  if (image_ != nullptr && width == width_ && height == height_) return 0;
  FreeImage();
  if (route_ == PresentRoute::kSharedMemory && CreateSharedImage(width, height) != 0) {
    // The server refused the segment (another host's server, or no room): plain puts.
    route_ = PresentRoute::kPlainPut;
  }
  if (image_ == nullptr && CreatePlainImage(width, height) != 0) return 1;
  in_place_ = converter_->IsStraightCopy() != 0 && format_.fill_bits == 0 &&
                      image_->bytes_per_line == width * 4
                  ? 1
                  : 0;
  if (in_place_ != 0) {
    // A new segment comes zero-filled from the system, a plain image from calloc.
    frame_ = FrameBuffer{reinterpret_cast<uint32_t*>(image_->data), width, height, width};
  } else {
    own_frame_ = static_cast<uint32_t*>(
        std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), sizeof(uint32_t)));
    if (own_frame_ == nullptr) {
      FreeImage();
      return 1;
    }
    frame_ = FrameBuffer{own_frame_, width, height, width};
  }
  width_ = width;
  height_ = height;
  return 0;
}

void X11Presenter::AwaitImage() {
  if (pending_put_ == 0) return;
  // The server answers a put with a completion event once it has copied the segment;
  // Xlib then knows the request done. When that has not been read yet, a round trip
  // waits for it: the server handles one client's requests in order.
  XEventsQueued(display_, QueuedAfterReading);
  if (LastKnownRequestProcessed(display_) < pending_put_) XSync(display_, False);
  pending_put_ = 0;
}

void X11Presenter::AwaitFrame() {
  if (in_place_ != 0) AwaitImage();
}

void X11Presenter::Present() {
  if (image_ == nullptr) return;
  const int32_t w = width_;
  const int32_t h = height_;
  if (in_place_ == 0) {
    AwaitImage();  // the conversion writes the image the last put may still be reading
    for (int32_t y = 0; y < h; ++y) {
      converter_->ConvertRow(frame_.pixels + static_cast<int64_t>(y) * frame_.stride, w,
                             reinterpret_cast<uint8_t*>(image_->data) +
                                 static_cast<int64_t>(y) * image_->bytes_per_line);
    }
  }
  if (segment_attached_ != 0) {
    XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(w),
                 static_cast<unsigned>(h), /*send_event=*/True);
    pending_put_ = NextRequest(display_) - 1;
    XFlush(display_);
  } else {
    // Xlib has copied the pixels into its buffer; the wait keeps the puts at the
    // server's pace.
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    XSync(display_, False);
  }
}

void X11Presenter::PresentAndWait() {
  Present();
  AwaitImage();
}

void X11Presenter::FreeImage() {
  std::free(own_frame_);
  own_frame_ = nullptr;
  frame_ = FrameBuffer{nullptr, 0, 0, 0};
  if (image_ == nullptr) return;
  if (segment_attached_ != 0) {
    XShmDetach(display_, &segment_);
    XSync(display_, False);  // after the last put, which the server has then read
    segment_attached_ = 0;
    pending_put_ = 0;
  }
  if (segment_.shmaddr != nullptr) {
    shmdt(segment_.shmaddr);
    segment_.shmaddr = nullptr;
    image_->data = nullptr;  // not ours to free
  }
  XDestroyImage(image_);  // frees data that came from calloc
  image_ = nullptr;
  width_ = 0;
  height_ = 0;
  in_place_ = 0;
}

void X11Presenter::Close() {
  if (display_ == nullptr) return;
  FreeImage();
  if (gc_ != nullptr) XFreeGC(display_, gc_);
  gc_ = nullptr;
  converter_.reset();
  display_ = nullptr;
}

}  // namespace mirvak
