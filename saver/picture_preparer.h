// The saver's pictures made ready for its frame: opened no larger than the fit needs,
// shrunk by area to the fitted size, and the next picture (a folder's, or one a front end
// names) prepared on a worker thread before its restore, so that the restore itself only
// swaps pictures.
#pragma once

#include <pthread.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "image/dib_image.h"
#include "image/picture_open.h"
#include "saver/picture_folder.h"

namespace mirvak {

// The one way the saver opens a picture file (OpenPicture, or a test's counting hook).
// context is the hook's own; the result is OpenPicture's.
struct PictureOpener {
  PictureOpenStatus (*open)(void* context, const char* path, const PictureOpenOptions& options, DibImage* image,
                            PictureOpenReport* report) = nullptr;
  void* context = nullptr;
  PictureOpenStatus Open(const char* path, const PictureOpenOptions& options, DibImage* image,
               PictureOpenReport* report) const;
};

// The rectangle fit draws a picture of its own (upright) size in: true, with size set,
// when that shrinks it (fewer columns or rows than it has) to a size of at least 1 x 1.
// Pictures that fit or are enlarged keep their own size.
bool FitShrinks(int32_t picture_width, int32_t picture_height, int32_t frame_width, int32_t frame_height,
                int32_t* fitted_width, int32_t* fitted_height);

// A picture as the saver holds it: the pixels it shows and dissolves (its own size, or
// shrunk to the fitted size) and what it came from.
struct FramedPicture {
  DibImage picture;
  std::string path;       // the file it was opened from
  int32_t own_width = 0;  // the picture's own size, upright (the size fit is computed from)
  int32_t own_height = 0;
  // Random mode's copy for its fit periods (MakeFittedCopy); empty otherwise.
  DibImage fitted;
};

// from's picture and what it came from moved into to (from left empty); an empty one.
void MoveFramed(FramedPicture& to, FramedPicture& from);
void ClearFramed(FramedPicture& picture);

// The upright size of the file's picture from an open's report: the image's own size at
// full scale, the stored size turned by the orientation otherwise.
void OwnSizeFromReport(const PictureOpenReport& report, const DibImage& image, int32_t* width, int32_t* height);

// picture (of own_width x own_height upright) made the size fit draws it on a
// frame_width x frame_height frame when fit shrinks it: shrunk by area from what it holds
// (which may be a reduced-scale decode at least that large). False when there is no
// memory for the shrunk copy; picture is then as it was. Other pictures are left alone.
bool ShrinkToFit(DibImage& picture, int32_t own_width, int32_t own_height, int32_t frame_width,
                 int32_t frame_height);

// Random mode keeps the picture at its own size, which its other methods show, and
// beside it the copy its fit periods dissolve: fitted becomes picture shrunk by area to
// the size fit draws it on a frame_width x frame_height frame, when fit shrinks it, and
// is empty otherwise. A fitted copy already of that size is kept (it is taken to be of
// this picture). False, with fitted empty, when there is no memory for the copy: fit
// then shows the picture as it is.
bool MakeFittedCopy(const DibImage& picture, int32_t frame_width, int32_t frame_height, DibImage& fitted);

// Opens path for a frame_width x frame_height frame (0 x 0: at full size): with fit, at
// the reduced scale nearest above the fitted size, then shrunk to it. Returns
// OpenPicture's result; on kOpened out holds the picture (a picture that could not be
// shrunk for want of memory counts as refused, with that reason).
PictureOpenStatus OpenForFrame(const PictureOpener& opener, const char* path, bool fit, int32_t frame_width,
                               int32_t frame_height, const volatile std::sig_atomic_t* cancel, FramedPicture& out,
                               PictureOpenReport* report);

// OpenNextFolderPicture through opener, for a frame: the next file of the playlist that
// opens and can be shown, files that cannot dropped, with the same results.
FolderPictureResult OpenNextForFrame(const PictureOpener& opener, FolderPlaylist& playlist, bool refuse_two_level,
                                     bool fit, int32_t frame_width, int32_t frame_height,
                                     const volatile std::sig_atomic_t* cancel, FramedPicture& out);

// The next picture, prepared on a thread of its own: a folder's next (Request), or a file
// named for the next restore (RequestFile). The worker thread is started by the
// constructor and joined by the destructor, which first stops an open under way (its
// cancellation flag). It owns the playlist from then on; the one state it shares with
// the saver's thread is the handoff below, under the mutex. All signals are blocked
// on the worker, so that a front end that reads them on its own thread (a signalfd)
// still gets every one. The thread is a POSIX thread (MinGW's winpthreads on Windows):
// std::thread would bring libstdc++'s exceptions and their messages into the .scr.
class NextPictureWorker {
 public:
  // fit: pictures are opened and shrunk for fit; random_fit: they are kept at their own
  // size, with random mode's fitted copy made beside them.
  NextPictureWorker(const PictureOpener& opener, FolderPlaylist playlist, bool fit, bool random_fit);
  ~NextPictureWorker();
  NextPictureWorker(const NextPictureWorker&) = delete;
  NextPictureWorker& operator=(const NextPictureWorker&) = delete;

  // Starts preparing the next picture for a frame of that size (the one before, if not
  // taken yet, is dropped back into nothing: only one is prepared at a time).
  void Request(int32_t frame_width, int32_t frame_height);
  // Starts preparing the picture file path names, for a frame of that size, in place of
  // anything asked before and not taken: a preparation under way is let finish and its
  // picture dropped, and path prepared after it.
  void RequestFile(const std::string& path, int32_t frame_width, int32_t frame_height);
  // Whether the requested picture is ready to take.
  bool Ready() const;
  // Waits for the requested picture and takes it: true with next set when the folder has
  // a next picture to show; false when the current one stays (one file left, or no other
  // could be opened). False at once when nothing was requested.
  bool Take(FramedPicture& next);
  enum class TakeResult : int32_t {
    kNotReady = 0,  // still being prepared (or nothing requested): nothing taken
    kNoPicture,     // prepared, and there is none to show: the file did not open, or is two-level
    kTaken,         // next holds it
  };
  // Takes the requested picture when it is ready, without waiting. Without a worker
  // thread (none could be started) it is prepared here and then.
  TakeResult TakeIfReady(FramedPicture& next);
  // A copy of the playlist as it stands, for a saver that goes on from it (waits for a
  // preparation under way first).
  void CopyPlaylist(FolderPlaylist& copy);

 private:
  void Work();
  void Ask(const std::string& path, int32_t frame_width, int32_t frame_height);
  void Prepare();

  PictureOpener opener_;
  FolderPlaylist playlist_;  // the worker's alone once it runs
  bool fit_;
  bool random_fit_;
  volatile std::sig_atomic_t stop_ = 0;

  static void* Run(void* worker);

  mutable pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
  // The handoff, under mutex_.
  bool requested_ = false;   // a request the worker has not finished
  bool ready_ = false;       // prepared_ holds the answer to the last request
  bool quit_ = false;
  bool prepared_changed_ = false;
  int32_t request_width_ = 0;
  int32_t request_height_ = 0;
  std::string request_path_;   // RequestFile's, or empty: the playlist's next
  uint64_t request_serial_ = 0;  // counts the requests, so that a superseded one is dropped
  FramedPicture prepared_;

  pthread_t thread_{};  // started once everything above is set
  bool started_ = false;
};

}  // namespace mirvak
