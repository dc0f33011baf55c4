#include "x11/x11_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "x11/x11_errors.h"

namespace mirvak {

bool ConnectionIsLocal(Display* display) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  return address.ss_family == AF_UNIX;
}

X11Presenter::~X11Presenter() { Close(); }

bool X11Presenter::Open(Display* display, Drawable window, Visual* visual, int depth,
                        bool allow_shared_memory, std::string* reason) {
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
  if (!DescribePixelFormat(description, &format_, reason)) return false;
  display_ = display;
  window_ = window;
  visual_ = visual;
  depth_ = depth;
  converter_ = std::make_unique<PixelConverter>(format_);
  gc_ = XCreateGC(display, window, 0, nullptr);
  route_ = allow_shared_memory && XShmQueryExtension(display) && ConnectionIsLocal(display)
               ? PresentRoute::kSharedMemory
               : PresentRoute::kPlainPut;
  return true;
}

bool X11Presenter::CreateSharedImage(PutImage& put, int32_t width, int32_t height) {
  put.image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &put.segment,
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (put.image == nullptr) return false;
  const int64_t bytes = static_cast<int64_t>(put.image->bytes_per_line) * put.image->height;
  put.segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(bytes), IPC_CREAT | 0600);
  if (put.segment.shmid < 0) {
    FreeImage(put);
    return false;
  }
  put.segment.shmaddr = static_cast<char*>(shmat(put.segment.shmid, nullptr, 0));
  if (put.segment.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(put.segment.shmid, IPC_RMID, nullptr);
    put.segment.shmaddr = nullptr;
    FreeImage(put);
    return false;
  }
  put.image->data = put.segment.shmaddr;
  put.segment.readOnly = False;
  X11Errors().quiet = 1;
  ResetX11Errors();
  XShmAttach(display_, &put.segment);
  XSync(display_, False);
  const int attach_failed = X11Errors().last_error_code != 0;
  X11Errors().quiet = 0;
  // Marked for removal as soon as the server holds it: the segment then goes away with
  // the last detach, however the process ends.
  shmctl(put.segment.shmid, IPC_RMID, /*buf=*/nullptr);
  if (attach_failed) {
    FreeImage(put);
    return false;
  }
  put.attached = true;
  return true;
}

bool X11Presenter::CreatePlainImage(PutImage& put, int32_t width, int32_t height) {
  put.image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (put.image == nullptr) return false;
  const int64_t bytes = static_cast<int64_t>(put.image->bytes_per_line) * put.image->height;
  put.image->data = static_cast<char*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (put.image->data == nullptr) {
    FreeImage(put);
    return false;
  }
  return true;
}

FrameBuffer X11Presenter::ImageFrame(const PutImage& put) const {
  return FrameBuffer{reinterpret_cast<uint32_t*>(put.image->data), width_, height_, width_};
}

bool X11Presenter::Resize(int32_t width, int32_t height) {
  if (display_ == nullptr || width <= 0 || height <= 0) return false;
  if (image_count_ != 0 && width == width_ && height == height_) return true;
  FreeImages();
  if (route_ == PresentRoute::kSharedMemory && !CreateSharedImage(images_[0], width, height)) {
    // The server refused the segment (another host's server, or no room): plain puts.
    route_ = PresentRoute::kPlainPut;
  }
  if (images_[0].image == nullptr && !CreatePlainImage(images_[0], width, height)) return false;
  image_count_ = 1;
  width_ = width;
  height_ = height;
  in_place_ = converter_->IsStraightCopy() && format_.fill_bits == 0 && images_[0].image->bytes_per_line == width * 4;
  if (in_place_) {
    // A new segment comes zero-filled from the system, a plain image from calloc.
    frame_ = ImageFrame(images_[0]);
    // A second segment to compose into while the server reads the first; without
    // one, the frames take turns in the first.
    if (images_[0].attached && CreateSharedImage(images_[1], width, height)) image_count_ = 2;
  } else {
    own_frame_ = static_cast<uint32_t*>(
        std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), sizeof(uint32_t)));
    if (own_frame_ == nullptr) {
      FreeImages();
      return false;
    }
    frame_ = FrameBuffer{own_frame_, width, height, width};
  }
  return true;
}

void X11Presenter::AwaitImage(PutImage& put) {
  if (put.pending_put == 0) return;
  // The server answers a put with a completion event once it has copied the segment;
  // Xlib then knows the request done. When that has not been read yet, a round trip
  // waits for it: the server handles one client's requests in order.
  XEventsQueued(display_, QueuedAfterReading);
  if (LastKnownRequestProcessed(display_) < put.pending_put) XSync(display_, False);
  put.pending_put = 0;
}

void X11Presenter::BeginFrame(const DrawRect& cover) {
  if (image_count_ == 0 || !in_place_) return;  // the frame is the module's own
  if (image_count_ == 1) {
    AwaitImage(images_[0]);
    return;
  }
  const int32_t last = current_;
  current_ = 1 - current_;
  AwaitImage(images_[current_]);
  // This image holds the frame before last: what the last frame changed and the next
  // does not overwrite comes over from it.
  const FrameBuffer from = ImageFrame(images_[last]);
  const FrameBuffer to = ImageFrame(images_[current_]);
  DrawRect pieces[4];
  const int32_t count = AreaOutsideCover(changed_, cover, width_, height_, pieces);
  for (int32_t i = 0; i < count; ++i) {
    const DrawRect& p = pieces[i];
    for (int32_t y = p.y; y < p.y + p.height; ++y) {
      const int64_t at = static_cast<int64_t>(y) * width_ + p.x;
      std::memcpy(to.pixels + at, from.pixels + at, static_cast<size_t>(p.width) * sizeof(uint32_t));
    }
  }
  changed_ = DrawRect{};
  frame_ = to;
}

void X11Presenter::AwaitPuts() {
  AwaitImage(images_[0]);
  AwaitImage(images_[1]);
}

void X11Presenter::FrameWritten(const DrawRect& area) {
  if (area.width <= 0 || area.height <= 0) return;
  if (changed_.width <= 0 || changed_.height <= 0) {
    changed_ = area;
    return;
  }
  // The bounding rectangle of both, in 64 bits: either may reach far outside.
  const int64_t left = std::min<int64_t>(changed_.x, area.x);
  const int64_t top = std::min<int64_t>(changed_.y, area.y);
  const int64_t right = std::max<int64_t>(static_cast<int64_t>(changed_.x) + changed_.width,
                                          static_cast<int64_t>(area.x) + area.width);
  const int64_t bottom = std::max<int64_t>(static_cast<int64_t>(changed_.y) + changed_.height,
                                           static_cast<int64_t>(area.y) + area.height);
  // Only the part inside the frame is ever copied.
  const int64_t x0 = std::max<int64_t>(left, 0);
  const int64_t y0 = std::max<int64_t>(top, 0);
  const int64_t x1 = std::min<int64_t>(right, width_);
  const int64_t y1 = std::min<int64_t>(bottom, height_);
  changed_ = x1 > x0 && y1 > y0 ? DrawRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                                           static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)}
                                : DrawRect{};
}

void X11Presenter::Present() {
  if (image_count_ == 0) return;
  PutImage& put = images_[current_];
  const int32_t w = width_;
  const int32_t h = height_;
  if (!in_place_) {
    AwaitImage(put);  // the conversion writes the image the last put may still be reading
    for (int32_t y = 0; y < h; ++y) {
      converter_->ConvertRow(frame_.pixels + static_cast<int64_t>(y) * frame_.stride, w,
                             reinterpret_cast<uint8_t*>(put.image->data) +
                                 static_cast<int64_t>(y) * put.image->bytes_per_line);
    }
  }
  if (put.attached) {
    XShmPutImage(display_, window_, gc_, put.image, 0, 0, 0, 0, static_cast<unsigned>(w),
                 static_cast<unsigned>(h), /*send_event=*/True);
    put.pending_put = NextRequest(display_) - 1;
    XFlush(display_);
  } else {
    // Xlib has copied the pixels into its buffer; the wait keeps the puts at the
    // server's pace.
    XPutImage(display_, window_, gc_, put.image, 0, 0, 0, 0, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    XSync(display_, False);
  }
}

void X11Presenter::PresentAndWait() {
  Present();
  AwaitPuts();
}

void X11Presenter::FreeImage(PutImage& put) {
  if (put.image == nullptr) return;
  if (put.attached) {
    XShmDetach(display_, &put.segment);
    XSync(display_, False);  // after the last put, which the server has then read
    put.attached = false;
  }
  put.pending_put = 0;
  if (put.segment.shmaddr != nullptr) {
    shmdt(put.segment.shmaddr);
    put.segment.shmaddr = nullptr;
    put.image->data = nullptr;  // not ours to free
  }
  XDestroyImage(put.image);  // frees data that came from calloc
  put.image = nullptr;
}

void X11Presenter::FreeImages() {
  std::free(own_frame_);
  own_frame_ = nullptr;
  frame_ = FrameBuffer{nullptr, 0, 0, 0};
  FreeImage(images_[0]);
  FreeImage(images_[1]);
  image_count_ = 0;
  current_ = 0;
  changed_ = DrawRect{};
  width_ = 0;
  height_ = 0;
  in_place_ = false;
}

void X11Presenter::Close() {
  if (display_ == nullptr) return;
  FreeImages();
  if (gc_ != nullptr) XFreeGC(display_, gc_);
  gc_ = nullptr;
  converter_.reset();
  display_ = nullptr;
}

}  // namespace mirvak
