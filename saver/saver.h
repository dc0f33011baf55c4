// The saver: every rule a front end must not decide for itself, in one portable object.
// It holds the options, the picture source (a file, the built-in sample or a folder's
// playlist), the random source, the schedule of the 50-ms dissolve and the restore, and
// the area of its frame to hand over after each event. A front end opens it, places it
// on its frame, feeds it the time (or its timers' events) and a new size, and presents
// the area it names.
//
// Several savers can share one window's frame, each placed on a rectangle of its own:
// a saver composes only inside its rectangle, and its areas are in the frame's
// coordinates.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#include "image/dib_image.h"
#include "saver/bounded_dissolve.h"
#include "saver/frame_composer.h"
#include "saver/dissolve.h"
#include "saver/picture_folder.h"
#include "saver/picture_preparer.h"
#include "saver/saver_animation.h"
#include "saver/saver_random.h"
#include "saver/view_geometry.h"

namespace mirvak {

// How opening the picture source went; each front end tells the user in its own way.
enum class SaverOpenResult : int32_t {
  kOpened = 0,
  kCannotOpen,  // the file cannot be read as a picture (OpenReason says why)
  kTwoLevel,    // the picture, or every picture of the folder that opened, is two-level
  kNoneLeft,    // the folder holds no picture that can be opened
  kNoMemory,    // the picture opened, but there is no memory for its working copy
};

// The two events of the schedule.
enum class SaverEvent : int32_t {
  kNone = 0,
  kDissolve,  // every dissolve interval: the frame composed, then one dissolve step
  kRestore,   // every restore interval: the picture restored (with a folder, its next)
};

// A rectangle's sub-frame: the pixels of frame inside place (which must lie inside it),
// with the frame's stride.
FrameBuffer FrameView(const FrameBuffer& frame, const DrawRect& place);

class Saver {
 public:
  // The saver draws its numbers from random, which must outlive it.
  Saver(const SaverOptions& options, RandomSource random);
  // Stops and joins the workers that prepare the next picture.
  ~Saver();
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  // The size of the frame the saver will be placed on, told before Open: a picture that
  // fit shrinks is then decoded no larger than needed (at the reduced scale nearest
  // above its fitted size, where its decoder can). Without it, or when Place gives
  // another size, the picture is opened at full size or again.
  void ExpectFrame(int32_t width, int32_t height) {
    expected_width_ = width;
    expected_height_ = height;
  }
  // Opens run on the front end's thread stop when *cancel becomes nonzero (a signal
  // handler may set it); they then fail as pictures that cannot be opened. The worker's
  // opens stop when the saver ends.
  void SetCancelFlag(const volatile std::sig_atomic_t* cancel) { cancel_ = cancel; }
  // Every picture file the saver opens goes through opener (by default OpenPicture);
  // set before Open.
  void SetPictureOpener(const PictureOpener& opener) { opener_ = opener; }

  // Opens the source path names: a folder's first picture of its shuffled playlist
  // (shuffled from the random source), a picture file, or the built-in sample for a
  // default "Sample.bmp" that is not there (an empty path is no file). refuse_two_level false lets a
  // two-level picture be opened (for the dialog's preview, which shows what the file
  // field names); the animation itself never runs on one. The picture is kept until
  // Place starts the animation.
  SaverOpenResult Open(const char* path, bool refuse_two_level = true);
  // Opens the built-in sample (the module without -file).
  SaverOpenResult OpenSample();
  // Opens a picture the front end already holds (taken over, left empty).
  SaverOpenResult OpenPicture(DibImage& picture);
  // Opens what first (which opened successfully) opened, for a saver beside it: with a
  // folder, the same playlist pictures_ahead (1 or more) pictures further on, so that
  // savers side by side show different pictures of one folder and keep their distance
  // at each restore, each prepared by a worker of its own; otherwise a copy of its
  // picture when this saver expects a frame of the same size (or the picture was not
  // shrunk), the file opened again for its own frame when not. The random source is not
  // drawn.
  SaverOpenResult OpenAlongside(const Saver& first, int32_t pictures_ahead);
  // The picture the next restore shows in place of the current one, as a folder's next
  // (for a front end that asks another program which picture comes next, ahead of the
  // restore). It is prepared as a folder's next picture is, on a worker of its own
  // (opened, oriented and shrunk for the frame; started at the first named picture,
  // joined when the saver ends), so that the restore only swaps pictures; once the saver
  // is placed, preparing starts at once. A restore that comes before it is ready does not
  // wait: it restores the current picture, and the named one stays named for the restore
  // after it. One that does not open, or is two-level, leaves the current picture, and is
  // no longer named once a restore found it so. A path given before that restore
  // replaces the one before it.
  void SetNextPicture(const std::string& path);
  // Whether a picture is named and not yet taken (or found not to open) by a restore.
  bool HasNextPicture() const { return !next_path_.empty(); }
  // Why the last Open gave kCannotOpen, in one English line; empty otherwise.
  const std::string& OpenReason() const { return open_reason_; }
  // The picture that was opened, as it is shown when restored (empty before Open).
  const DibImage& Picture() const;

  // Places the saver on place of frame and, the first time, starts the animation (the
  // start position and random mode's first method). Later calls are a new frame or a
  // resize: the moving picture is kept inside the range of its bounce. False when the
  // animation cannot run (no picture, a two-level one, or no memory for the working
  // copy).
  //
  // Fit at the screen's scale: when fit draws the picture smaller than its own size, the
  // picture is shrunk by area to the fitted size once, and that copy, composed 1:1 at
  // the same place, is what is dissolved and restored; the full picture is not kept. A
  // new size shrinks it again from the file, opened again (a picture given by
  // OpenPicture or the sample, which have no file, is kept whole for that).
  //
  // Random mode keeps the picture at its own size, which its other four methods show,
  // and beside it, when fit shrinks it, its area shrink to the fitted size, made once per
  // picture and frame size (here, on the worker for a next picture, and again from the
  // picture kept on a resize): a period whose method is fit dissolves that copy, as fit
  // does.
  bool Place(const FrameBuffer& frame, const DrawRect& place);
  // The frame to compose into from now on, at the same place and size (a front end that
  // presents from more than one buffer).
  void UseFrame(const FrameBuffer& frame);
  bool Running() const { return running_; }

  // The schedule, in milliseconds of a monotonic clock: Begin starts it (the first
  // dissolve at now, the first restore one interval later). Advance runs the next event
  // due at now, dissolve before restore, and returns it (kNone when none is due); a
  // front end presents HandoverArea after each and calls it again until it gives kNone.
  // A late event is not made up for: the next one is due one interval after now.
  void Begin(int64_t now);
  SaverEvent Advance(int64_t now);
  // The event Advance(now) would run, without running it.
  SaverEvent DueAt(int64_t now) const;
  // The next dissolve due one interval after now (after a dissolve run outside the
  // schedule, as a resize runs one at once).
  void DelayDissolve(int64_t now) { next_dissolve_ = now + options_.dissolve_interval_ms; }
  // When the next event is due; -1 when the saver is not running.
  int64_t NextDeadline() const;
  // Runs one event now, outside the schedule (a front end whose timers keep the
  // schedule, and tests).
  void Run(SaverEvent event);
  // The frame composed again without any step (a repaint).
  void Redraw();
  // The dissolve step that completes a dissolve event: Advance and Run leave it for
  // after the frame was presented, so that a front end whose frame another process
  // reads can hand it over first. It is taken at the next event if not called.
  void FinishStep();
  // False once a dissolve step or a restore failed for want of memory (the picture is
  // then as it was).
  bool StepsSucceeded() const { return steps_succeeded_; }
  // Whether the next picture (the one named, else the folder's) is prepared and waiting
  // for its restore (tests).
  bool NextPictureReady() const;

  uint32_t DissolveIntervalMs() const { return options_.dissolve_interval_ms; }
  uint32_t RestoreIntervalMs() const { return options_.restore_interval_ms; }

  // The area of the frame to hand over after the last event: the whole place after a
  // restore that blacked it out (random mode's new method, or a folder's next picture,
  // so that nothing of the one before stays), the composed area otherwise (for the grid
  // the whole place, of which only its cells changed: HandsOverGridCells).
  DrawRect HandoverArea() const;
  bool HandsOverGridCells() const;
  // What the next composition surely overwrites, in the frame's coordinates: the
  // rectangle it draws, or for the grid, whose cells leave the rest as it is, the whole
  // place when the last event drew the same cells (nothing after a restore).
  DrawRect NextCover() const;

  // The transfer changed while running (the dialog's buttons): shown from the next
  // composition on.
  void SetInvert(bool invert) {
    options_.invert = invert;
    animation_.invert = invert;
  }

  // Composed past the caches, for a frame another process reads.
  void StreamFrame(bool stream) { animation_.stream_frame = stream; }

  // The animation as it stands (the pictures, the method, the motion), to read.
  const SaverAnimation& Animation() const { return animation_; }

 private:
  void Dissolve();
  void Restore();
  bool TakeNamedPicture();
  void RequestNamedPicture();
  bool AdoptPicture(FramedPicture& next);
  void MakeRandomFit(const DibImage& picture);
  SaverOpenResult OpenFromPlaylist(FolderPlaylist playlist);
  bool Step();
  DrawRect InFrame(const DrawRect& area) const;
  bool FitsTheFrame() const { return options_.view_mode == kViewFit; }
  void ForgetSource();
  bool MakeFitFor(DibImage& picture, const std::string& path, int32_t own_width, int32_t own_height,
                  DibImage* whole, bool decoded, int32_t frame_width, int32_t frame_height);
  bool RefitRunning();
  int32_t StepBudget() const;
  DrawRect ShownStoredArea() const;

  SaverOptions options_;
  RandomSource random_;
  DibImage opened_;
  std::string open_reason_;
  bool folder_mode_ = false;
  bool refuse_two_level_ = true;  // as the last Open asked
  std::string next_path_;  // SetNextPicture's, until the restore takes it
  PictureOpener opener_;
  const volatile std::sig_atomic_t* cancel_ = nullptr;
  int32_t expected_width_ = 0;
  int32_t expected_height_ = 0;
  // What the picture shown was made from: its file (empty for a picture without one,
  // which is then kept whole in kept_source_ while fit shrinks it) and its own size.
  std::string source_path_;
  DibImage kept_source_;
  int32_t own_width_ = 0;
  int32_t own_height_ = 0;
  std::unique_ptr<NextPictureWorker> worker_;        // a folder's next picture
  std::unique_ptr<NextPictureWorker> named_worker_;  // the picture named for the next restore
  // The bounded steps of centred, tiled and grid: the steps since the last restore, and
  // whether any left part of the working picture behind.
  BoundedDissolve bounded_;
  int32_t steps_since_restore_ = 0;
  bool bounded_since_restore_ = false;
  SaverAnimation animation_;
  FrameBuffer frame_{nullptr, 0, 0, 0};  // the whole frame
  DrawRect place_{};
  bool running_ = false;
  bool step_pending_ = false;
  bool steps_succeeded_ = true;
  bool last_was_restore_ = false;
  bool whole_handover_ = false;
  int64_t next_dissolve_ = 0;
  int64_t next_restore_ = 0;
  int64_t dissolved_at_ = -1;  // the now of the last dissolve and restore Advance ran
  int64_t restored_at_ = -1;
  bool scheduled_ = false;
};

}  // namespace mirvak
