#include "saver/picture_preparer.h"

#include <cstring>
#include <utility>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include "filters/area_shrink.h"
#include "image/block_memory.h"
#include "saver/view_geometry.h"

namespace mirvak {

void ClearFramed(FramedPicture& picture) {
  picture.picture.Clear();
  picture.fitted.Clear();
  picture.path.clear();
  picture.own_width = 0;
  picture.own_height = 0;
}

void MoveFramed(FramedPicture& to, FramedPicture& from) {
  to.picture.MoveFrom(from.picture);
  to.path = std::move(from.path);
  to.own_width = from.own_width;
  to.own_height = from.own_height;
  to.fitted.MoveFrom(from.fitted);
  ClearFramed(from);
}

PictureOpenStatus PictureOpener::Open(const char* path, const PictureOpenOptions& options, DibImage* image,
                                      PictureOpenReport* report) const {
  if (open != nullptr) return open(context, path, options, image, report);
  return OpenPicture(path, options, image, report);
}

bool FitShrinks(int32_t picture_width, int32_t picture_height, int32_t frame_width, int32_t frame_height,
                int32_t* fitted_width, int32_t* fitted_height) {
  if (picture_width <= 0 || picture_height <= 0 || frame_width <= 0 || frame_height <= 0) return false;
  const DrawRect fit = FitRectangle(picture_width, picture_height, frame_width, frame_height);
  if (fit.width < 1 || fit.height < 1) return false;
  if (fit.width >= picture_width && fit.height >= picture_height) return false;
  // The fit scales both sides by one quotient, so a picture drawn smaller along one axis
  // is never drawn larger along the other.
  if (fit.width > picture_width || fit.height > picture_height) return false;
  *fitted_width = fit.width;
  *fitted_height = fit.height;
  return true;
}

void OwnSizeFromReport(const PictureOpenReport& report, const DibImage& image, int32_t* width, int32_t* height) {
  if (report.scale_denominator <= 1 || report.stored_width <= 0 || report.stored_height <= 0) {
    *width = image.Width();
    *height = image.Height();
    return;
  }
  // Orientations 5 to 8 turn the picture a quarter, swapping its sides.
  const bool turned = report.orientation >= 5 && report.orientation <= 8;
  *width = turned ? report.stored_height : report.stored_width;
  *height = turned ? report.stored_width : report.stored_height;
}

bool ShrinkToFit(DibImage& picture, int32_t own_width, int32_t own_height, int32_t frame_width,
                 int32_t frame_height) {
  int32_t width = 0;
  int32_t height = 0;
  if (!FitShrinks(own_width, own_height, frame_width, frame_height, &width, &height)) return true;
  if (!picture.IsLoaded() || picture.IsBilevel()) return true;
  if (picture.Width() == width && picture.Height() == height) return true;
  if (picture.Width() < width || picture.Height() < height) return true;
  DibImage shrunk;
  if (ShrinkByArea(picture, width, height, shrunk) != kShrinkDone) return false;
  picture.MoveFrom(shrunk);
  // The full-size block just freed is kept for the next block of its size, which the
  // saver never asks for again: give it back now, or it stays resident beside the
  // screen-sized pictures until some later release replaces it.
  ReleaseKeptBlock();
  return true;
}

bool MakeFittedCopy(const DibImage& picture, int32_t frame_width, int32_t frame_height, DibImage& fitted) {
  int32_t width = 0;
  int32_t height = 0;
  if (!picture.IsLoaded() || picture.IsBilevel() ||
      !FitShrinks(picture.Width(), picture.Height(), frame_width, frame_height, &width, &height)) {
    fitted.Clear();
    return true;
  }
  if (fitted.IsLoaded() && fitted.Width() == width && fitted.Height() == height) return true;
  fitted.Clear();  // the old copy goes before the new one is made
  DibImage shrunk;
  if (ShrinkByArea(picture, width, height, shrunk) != kShrinkDone) return false;
  fitted.MoveFrom(shrunk);
  return true;
}

PictureOpenStatus OpenForFrame(const PictureOpener& opener, const char* path, bool fit, int32_t frame_width,
                               int32_t frame_height, const volatile std::sig_atomic_t* cancel, FramedPicture& out,
                               PictureOpenReport* report) {
  PictureOpenOptions options;
  options.cancel = cancel;
  // The frame's size is a safe target: the fit matches the frame along one axis and
  // scales the other by the same quotient, so a decode at least the frame's size is at
  // least the fitted size.
  if (fit && frame_width > 0 && frame_height > 0) {
    options.target_width = frame_width;
    options.target_height = frame_height;
  }
  PictureOpenReport local;
  PictureOpenReport& opened = report != nullptr ? *report : local;
  DibImage picture;
  const PictureOpenStatus result = opener.Open(path, options, &picture, &opened);
  if (result != PictureOpenStatus::kOpened) return result;
  int32_t own_width = 0;
  int32_t own_height = 0;
  OwnSizeFromReport(opened, picture, &own_width, &own_height);
  if (fit && !ShrinkToFit(picture, own_width, own_height, frame_width, frame_height)) {
    std::strncpy(opened.reason, "not enough memory to shrink the picture to the screen", kPictureReasonCapacity - 1);
    opened.status = PictureOpenStatus::kRefused;
    return PictureOpenStatus::kRefused;
  }
  out.picture.MoveFrom(picture);
  out.path = path;
  out.own_width = own_width;
  out.own_height = own_height;
  return PictureOpenStatus::kOpened;
}

FolderPictureResult OpenNextForFrame(const PictureOpener& opener, FolderPlaylist& playlist, bool refuse_two_level,
                                     bool fit, int32_t frame_width, int32_t frame_height,
                                     const volatile std::sig_atomic_t* cancel, FramedPicture& out) {
  bool two_level_seen = false;
  bool other_refusal_seen = false;
  // Each try either succeeds or drops a file, so this ends.
  for (size_t tries = 0; tries <= playlist.files.size(); ++tries) {
    const int32_t index = NextPlaylistIndex(playlist);
    if (index < 0) break;
    FramedPicture candidate;
    const PictureOpenStatus result = OpenForFrame(opener, playlist.files[static_cast<size_t>(index)].c_str(), fit,
                                                  frame_width, frame_height, cancel, candidate, nullptr);
    // A cancelled open says nothing of the file: it stays in the playlist.
    if (result == PictureOpenStatus::kCancelled) return FolderPictureResult::kNoneReadable;
    const bool opened = result == PictureOpenStatus::kOpened;
    if (opened && !(refuse_two_level && candidate.picture.IsBilevel())) {
      MoveFramed(out, candidate);
      return FolderPictureResult::kOpened;
    }
    (opened ? two_level_seen : other_refusal_seen) = true;
    DropFromPlaylist(playlist, index);
  }
  return two_level_seen && !other_refusal_seen ? FolderPictureResult::kAllTwoLevel
                                               : FolderPictureResult::kNoneReadable;
}

namespace {

// The worker's mutex held for a scope.
class Lock {
 public:
  explicit Lock(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
  ~Lock() { pthread_mutex_unlock(&mutex_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  pthread_mutex_t& mutex_;
};

}  // namespace

NextPictureWorker::NextPictureWorker(const PictureOpener& opener, FolderPlaylist playlist, bool fit,
                                     bool random_fit)
    : opener_(opener), playlist_(std::move(playlist)), fit_(fit), random_fit_(random_fit) {
#ifndef _WIN32
  // The thread starts with every signal blocked (it inherits the mask of the thread that
  // makes it), so that signals go to the front end's thread.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  started_ = pthread_create(&thread_, nullptr, &NextPictureWorker::Run, this) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#else
  started_ = pthread_create(&thread_, nullptr, &NextPictureWorker::Run, this) == 0;
#endif
}

NextPictureWorker::~NextPictureWorker() {
  stop_ = 1;  // ends an open under way at its next row
  {
    Lock lock(mutex_);
    quit_ = true;
    pthread_cond_broadcast(&changed_);
  }
  if (started_) pthread_join(thread_, nullptr);
  pthread_cond_destroy(&changed_);
  pthread_mutex_destroy(&mutex_);
}

void* NextPictureWorker::Run(void* worker) {
  static_cast<NextPictureWorker*>(worker)->Work();
  return nullptr;
}

void NextPictureWorker::Request(int32_t frame_width, int32_t frame_height) {
  Lock lock(mutex_);
  if (requested_) return;  // one at a time: the one under way is taken first
  Ask("", frame_width, frame_height);
}

void NextPictureWorker::RequestFile(const std::string& path, int32_t frame_width, int32_t frame_height) {
  Lock lock(mutex_);
  Ask(path, frame_width, frame_height);
}

// A new request, in place of anything prepared and not taken; called with the mutex held.
void NextPictureWorker::Ask(const std::string& path, int32_t frame_width, int32_t frame_height) {
  requested_ = true;
  ready_ = false;
  ClearFramed(prepared_);
  request_width_ = frame_width;
  request_height_ = frame_height;
  request_path_ = path;
  ++request_serial_;
  pthread_cond_broadcast(&changed_);
}

bool NextPictureWorker::Ready() const {
  Lock lock(mutex_);
  return ready_;
}

bool NextPictureWorker::Take(FramedPicture& next) {
  Lock lock(mutex_);
  if (!requested_ && !ready_) return false;
  // Without a worker thread (none could be started) the saver's thread prepares it.
  if (!started_ && !ready_) Prepare();
  while (!ready_) pthread_cond_wait(&changed_, &mutex_);
  ready_ = false;
  requested_ = false;
  if (!prepared_changed_) return false;
  MoveFramed(next, prepared_);
  return true;
}

NextPictureWorker::TakeResult NextPictureWorker::TakeIfReady(FramedPicture& next) {
  Lock lock(mutex_);
  if (!started_ && requested_ && !ready_) Prepare();
  if (!ready_) return TakeResult::kNotReady;
  ready_ = false;
  requested_ = false;
  if (!prepared_changed_) return TakeResult::kNoPicture;
  MoveFramed(next, prepared_);
  return TakeResult::kTaken;
}

void NextPictureWorker::CopyPlaylist(FolderPlaylist& copy) {
  Lock lock(mutex_);
  // The worker touches the playlist only while it prepares, which it does with the
  // mutex let go; without a thread the saver's thread prepares in Take.
  while (started_ && requested_ && !ready_) pthread_cond_wait(&changed_, &mutex_);
  copy = playlist_;
}

// Prepares the requested picture; called with the mutex held, which it lets go while it
// opens. A request made meanwhile leaves it unanswered, to be prepared again.
void NextPictureWorker::Prepare() {
  const int32_t width = request_width_;
  const int32_t height = request_height_;
  const std::string path = request_path_;
  const uint64_t serial = request_serial_;
  pthread_mutex_unlock(&mutex_);
  FramedPicture next;
  bool changed = false;
  if (!path.empty()) {
    // A named picture that does not open, or is two-level, leaves the current one.
    changed = OpenForFrame(opener_, path.c_str(), fit_, width, height, &stop_, next, nullptr) ==
                  PictureOpenStatus::kOpened &&
              !next.picture.IsBilevel();
  } else {
    // A folder left with one picture keeps it; when no other opens, the current stays.
    changed = PlaylistRemaining(playlist_) > 1 &&
              OpenNextForFrame(opener_, playlist_, true, fit_, width, height, &stop_, next) ==
                  FolderPictureResult::kOpened;
  }
  // Without memory for random mode's fitted copy, its fit shows the picture as it is.
  if (changed && random_fit_) MakeFittedCopy(next.picture, width, height, next.fitted);
  pthread_mutex_lock(&mutex_);
  if (serial != request_serial_) return;
  MoveFramed(prepared_, next);
  prepared_changed_ = changed;
  ready_ = true;
  pthread_cond_broadcast(&changed_);
}

void NextPictureWorker::Work() {
  Lock lock(mutex_);
  for (;;) {
    while (!quit_ && !(requested_ && !ready_)) pthread_cond_wait(&changed_, &mutex_);
    if (quit_) return;
    Prepare();
  }
}

}  // namespace mirvak
