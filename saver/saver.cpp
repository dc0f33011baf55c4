#include "saver/saver.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "filters/area_shrink.h"
#include "image/picture_open.h"
#include "saver/dissolve.h"
#include "saver/sample_picture.h"

namespace mirvak {
namespace {

int32_t Next(RandomSource random) { return random.next != nullptr ? random.next(random.context) : 0; }

}  // namespace

FrameBuffer FrameView(const FrameBuffer& frame, const DrawRect& place) {
  if (frame.pixels == nullptr) return FrameBuffer{nullptr, place.width, place.height, frame.stride};
  return FrameBuffer{frame.pixels + static_cast<ptrdiff_t>(place.y) * frame.stride + place.x, place.width,
                     place.height, frame.stride};
}

Saver::Saver(const SaverOptions& options, RandomSource random)
    : options_(options), random_(random), cancel_(options.cancel) {}

Saver::~Saver() = default;

void Saver::ForgetSource() {
  worker_.reset();
  source_path_.clear();
  kept_source_.Clear();
  own_width_ = 0;
  own_height_ = 0;
}

// The playlist's next picture that opens, for this saver's frame; the saver's worker then
// takes the playlist over and prepares the next picture once the saver is placed and
// knows its frame.
SaverOpenResult Saver::OpenFromPlaylist(FolderPlaylist playlist) {
  FramedPicture picture;
  switch (OpenNextForFrame(opener_, playlist, refuse_two_level_, FitsTheFrame(), expected_width_, expected_height_,
                           cancel_, picture)) {
    case FolderPictureResult::kOpened:
      opened_.MoveFrom(picture.picture);
      source_path_ = picture.path;
      own_width_ = picture.own_width;
      own_height_ = picture.own_height;
      worker_ = std::make_unique<NextPictureWorker>(opener_, std::move(playlist), FitsTheFrame(),
                                                    options_.view_mode == kViewRandom);
      return SaverOpenResult::kOpened;
    case FolderPictureResult::kAllTwoLevel:
      return SaverOpenResult::kTwoLevel;
    case FolderPictureResult::kNoneReadable:
      break;
  }
  return SaverOpenResult::kNoneLeft;
}

SaverOpenResult Saver::Open(const char* path, bool refuse_two_level) {
  open_reason_.clear();
  folder_mode_ = false;
  refuse_two_level_ = refuse_two_level;
  ForgetSource();
  if (path == nullptr) path = "";
  if (IsPictureFolder(path)) {
    folder_mode_ = true;
    // The shuffle's seed comes from the saver's one source, two draws of 15 bits.
    const uint32_t high = static_cast<uint32_t>(Next(random_));
    const uint32_t seed = high << 15 | static_cast<uint32_t>(Next(random_));
    FolderPlaylist playlist;
    StartPlaylist(playlist, ListPictureFiles(path), seed);
    return OpenFromPlaylist(std::move(playlist));
  }
  PictureOpenReport report;
  FramedPicture framed;
  if (OpenForFrame(opener_, path, FitsTheFrame(), expected_width_, expected_height_, cancel_, framed, &report) ==
      PictureOpenStatus::kOpened) {
    opened_.MoveFrom(framed.picture);
    source_path_ = framed.path;
    own_width_ = framed.own_width;
    own_height_ = framed.own_height;
  } else {
    // The default "Sample.bmp", which a fresh install does not ship, is the built-in sample.
    const BmpLoadStatus status = report.bmp.status;
    const bool not_there = status == BmpLoadStatus::kNotAFile || status == BmpLoadStatus::kCannotOpen;
    if (!not_there || std::strcmp(path, kSettingKeys[kFilePathKey].default_text) != 0) {
      open_reason_ = report.reason;
      return SaverOpenResult::kCannotOpen;
    }
    return OpenSample();
  }
  if (refuse_two_level && opened_.IsBilevel()) return SaverOpenResult::kTwoLevel;
  return SaverOpenResult::kOpened;
}

SaverOpenResult Saver::OpenSample() {
  open_reason_.clear();
  folder_mode_ = false;
  ForgetSource();
  if (DrawSamplePicture(&opened_) == 0) {
    open_reason_ = "cannot draw the sample picture: not enough memory";
    return SaverOpenResult::kNoMemory;
  }
  own_width_ = opened_.Width();
  own_height_ = opened_.Height();
  return SaverOpenResult::kOpened;
}

SaverOpenResult Saver::OpenPicture(DibImage& picture) {
  open_reason_.clear();
  folder_mode_ = false;
  ForgetSource();
  opened_.MoveFrom(picture);
  own_width_ = opened_.Width();
  own_height_ = opened_.Height();
  if (!opened_.IsLoaded()) return SaverOpenResult::kCannotOpen;
  if (opened_.IsBilevel()) return SaverOpenResult::kTwoLevel;
  return SaverOpenResult::kOpened;
}

SaverOpenResult Saver::OpenAlongside(const Saver& first, int32_t pictures_ahead) {
  open_reason_.clear();
  ForgetSource();
  folder_mode_ = first.folder_mode_;
  refuse_two_level_ = first.refuse_two_level_;
  opener_ = first.opener_;
  cancel_ = first.cancel_;
  if (folder_mode_) {
    // The first saver has taken its picture already: the next index is one ahead of it.
    if (first.worker_ == nullptr) return SaverOpenResult::kNoneLeft;
    FolderPlaylist playlist;
    first.worker_->CopyPlaylist(playlist);
    for (int32_t skipped = 1; skipped < pictures_ahead; ++skipped) {
      if (NextPlaylistIndex(playlist) < 0) break;
    }
    // Its own worker goes on from here through its own copy of the playlist.
    return OpenFromPlaylist(std::move(playlist));
  }
  // A file opened for a place of another size is opened again for this one, so that it is
  // shrunk from the file and not from the first saver's shrunk copy.
  const bool same_frame = expected_width_ == first.expected_width_ && expected_height_ == first.expected_height_;
  const DibImage& shown = first.Picture();
  const bool shrunk = shown.Width() != first.own_width_ || shown.Height() != first.own_height_;
  if (!same_frame && shrunk && !first.source_path_.empty()) {
    FramedPicture framed;
    PictureOpenReport report;
    if (OpenForFrame(opener_, first.source_path_.c_str(), FitsTheFrame(), expected_width_, expected_height_, cancel_,
                     framed, &report) != PictureOpenStatus::kOpened) {
      open_reason_ = report.reason;
      return SaverOpenResult::kCannotOpen;
    }
    opened_.MoveFrom(framed.picture);
    source_path_ = framed.path;
    own_width_ = framed.own_width;
    own_height_ = framed.own_height;
    return SaverOpenResult::kOpened;
  }
  if (!opened_.CopyFrom(shown) ||
      (first.kept_source_.IsLoaded() && !kept_source_.CopyFrom(first.kept_source_))) {
    ForgetSource();
    opened_.Clear();
    open_reason_ = "cannot copy the picture: not enough memory";
    return SaverOpenResult::kNoMemory;
  }
  source_path_ = first.source_path_;
  own_width_ = first.own_width_;
  own_height_ = first.own_height_;
  return opened_.IsLoaded() ? SaverOpenResult::kOpened : SaverOpenResult::kCannotOpen;
}

// picture (made from the file path, empty for a picture without one, of own_width x
// own_height upright) made what fit shows on a frame of that size: shrunk by area to the
// fitted size when fit shrinks the picture, the picture at its own size otherwise. A
// picture as decoded (decoded true: at full size, or a reduced-scale decode large enough)
// is shrunk itself; otherwise, and when it is too small, it is made again from its
// source, so that a copy is never shrunk from an earlier shrink. whole, when given, is
// where a picture without a file is kept whole for that (filled the first time). Nothing
// changes when picture already is that size. False when the source could not be had
// again or there is no memory; picture is then as it was.
bool Saver::MakeFitFor(DibImage& picture, const std::string& path, int32_t own_width, int32_t own_height,
                       DibImage* whole, bool decoded, int32_t frame_width, int32_t frame_height) {
  if (!FitsTheFrame() || !picture.IsLoaded() || picture.IsBilevel()) return true;
  int32_t width = own_width;
  int32_t height = own_height;
  const bool shrinks = FitShrinks(own_width, own_height, frame_width, frame_height, &width, &height);
  if (picture.Width() == width && picture.Height() == height) return true;
  const bool kept = whole != nullptr && whole->IsLoaded();
  if (decoded && shrinks && picture.Width() >= width && picture.Height() >= height) {
    if (path.empty() && whole != nullptr && !kept && picture.Width() == own_width && picture.Height() == own_height) {
      // A picture without a file is kept whole for the next size, and shrunk from there.
      DibImage shrunk;
      if (ShrinkByArea(picture, width, height, shrunk) != kShrinkDone) return false;
      whole->MoveFrom(picture);
      picture.MoveFrom(shrunk);
      return true;
    }
    return ShrinkToFit(picture, own_width, own_height, frame_width, frame_height);
  }
  if (kept) {
    DibImage again;
    if (!again.CopyFrom(*whole) || !ShrinkToFit(again, own_width, own_height, frame_width, frame_height)) {
      return false;
    }
    picture.MoveFrom(again);
    return true;
  }
  if (path.empty()) return false;
  FramedPicture again;
  if (OpenForFrame(opener_, path.c_str(), true, shrinks ? frame_width : 0, shrinks ? frame_height : 0, cancel_,
                   again, nullptr) != PictureOpenStatus::kOpened) {
    return false;
  }
  picture.MoveFrom(again.picture);
  return true;
}

// Random mode's fitted copy made for the place from picture, kept at its own size (the
// copy is kept when it is that size already). Without memory for it, fit shows the
// picture as it is.
void Saver::MakeRandomFit(const DibImage& picture) {
  if (options_.view_mode != kViewRandom) return;
  MakeFittedCopy(picture, place_.width, place_.height, animation_.fitted_image);
}

// A resized frame while fit shrinks the picture: the picture made again for the new
// size, and the dissolve started again from it. True when nothing had to change.
bool Saver::RefitRunning() {
  if (animation_.random_mode) {
    const int32_t width = animation_.fitted_image.Width();
    const int32_t height = animation_.fitted_image.Height();
    MakeRandomFit(animation_.loaded_image);
    if (animation_.view_mode != kViewFit ||
        (animation_.fitted_image.Width() == width && animation_.fitted_image.Height() == height)) {
      return true;
    }
    if (!animation_.working_image.CopyFrom(RestoreSource(animation_))) steps_succeeded_ = false;
    steps_since_restore_ = 0;
    bounded_since_restore_ = false;
    return false;
  }
  DibImage& loaded = animation_.loaded_image;
  const int32_t width = loaded.Width();
  const int32_t height = loaded.Height();
  if (!MakeFitFor(loaded, source_path_, own_width_, own_height_, &kept_source_, false, place_.width, place_.height)) {
    return false;
  }
  if (loaded.Width() == width && loaded.Height() == height) return true;
  if (!animation_.working_image.CopyFrom(loaded)) steps_succeeded_ = false;
  steps_since_restore_ = 0;
  bounded_since_restore_ = false;
  return false;
}

const DibImage& Saver::Picture() const {
  // The animation takes the picture over when it starts, also when it then refuses it.
  return animation_.loaded_image.IsLoaded() ? animation_.loaded_image : opened_;
}

bool Saver::Place(const FrameBuffer& frame, const DrawRect& place) {
  frame_ = frame;
  place_ = place;
  if (!running_) {
    // Without memory for the shrunk copy the picture is shown at its own size.
    MakeFitFor(opened_, source_path_, own_width_, own_height_, &kept_source_, true, place.width, place.height);
    MakeRandomFit(opened_);
    running_ = StartSaverAnimation(animation_, options_, opened_, place.width, place.height, random_);
    whole_handover_ = true;
    steps_since_restore_ = 0;
    bounded_since_restore_ = false;
    if (running_ && worker_ != nullptr) worker_->Request(place.width, place.height);
    if (running_ && !next_path_.empty()) RequestNamedPicture();
    return running_;
  }
  last_was_restore_ = false;  // a new frame is black
  whole_handover_ = true;
  FinishStep();
  if (RefitRunning() && bounded_since_restore_) {
    // The bounded steps left what was off the old frame behind; the new frame may show
    // it, so the dissolve starts again from the picture.
    if (!animation_.working_image.CopyFrom(animation_.loaded_image)) steps_succeeded_ = false;
    steps_since_restore_ = 0;
    bounded_since_restore_ = false;
  }
  ResizeSaverAnimation(animation_, place.width, place.height);
  return true;
}

void Saver::UseFrame(const FrameBuffer& frame) { frame_ = frame; }

void Saver::Begin(int64_t now) {
  next_dissolve_ = now;
  next_restore_ = now + options_.restore_interval_ms;
  scheduled_ = true;
}

SaverEvent Saver::DueAt(int64_t now) const {
  if (!running_ || !scheduled_) return SaverEvent::kNone;
  // Each event runs at most once for one now, so that a dissolve interval of 0 leaves
  // room for the restore and ends the front end's loop.
  if (now >= next_dissolve_ && now != dissolved_at_) return SaverEvent::kDissolve;
  if (options_.restore_interval_ms != 0 && now >= next_restore_ && now != restored_at_) return SaverEvent::kRestore;
  return SaverEvent::kNone;
}

SaverEvent Saver::Advance(int64_t now) {
  const SaverEvent due = DueAt(now);
  if (due == SaverEvent::kDissolve) {
    dissolved_at_ = now;
    next_dissolve_ = now + options_.dissolve_interval_ms;
    Run(SaverEvent::kDissolve);
    return SaverEvent::kDissolve;
  }
  if (due == SaverEvent::kRestore) {
    restored_at_ = now;
    next_restore_ = now + options_.restore_interval_ms;
    Run(SaverEvent::kRestore);
    return SaverEvent::kRestore;
  }
  return SaverEvent::kNone;
}

int64_t Saver::NextDeadline() const {
  if (!running_ || !scheduled_) return -1;
  if (options_.restore_interval_ms != 0 && next_restore_ < next_dissolve_) return next_restore_;
  return next_dissolve_;
}

void Saver::Run(SaverEvent event) {
  if (!running_) return;
  FinishStep();
  switch (event) {
    case SaverEvent::kDissolve:
      Dissolve();
      break;
    case SaverEvent::kRestore:
      Restore();
      break;
    case SaverEvent::kNone:
      break;
  }
}

void Saver::Redraw() {
  if (!running_) return;
  FinishStep();
  ComposeSaverFrame(animation_, FrameView(frame_, place_));
  last_was_restore_ = false;
  whole_handover_ = false;
}

void Saver::Dissolve() {
  ComposeSaverFrame(animation_, FrameView(frame_, place_));
  step_pending_ = true;
  last_was_restore_ = false;
  whole_handover_ = false;
}

void Saver::FinishStep() {
  if (!step_pending_) return;
  step_pending_ = false;
  if (!Step()) steps_succeeded_ = false;
}

int32_t Saver::StepBudget() const {
  if (options_.restore_interval_ms == 0 || options_.dissolve_interval_ms == 0) return 0;
  // The steps between two restores by the schedule, with room for a front end whose
  // timers keep it and may run a few more (a late restore timer, a resize's extra step).
  const int64_t steps = (static_cast<int64_t>(options_.restore_interval_ms) + options_.dissolve_interval_ms - 1) /
                            options_.dissolve_interval_ms +
                        1;
  const int64_t budget = steps + steps / 4 + 8;
  return budget > (int64_t{1} << 30) ? 0 : static_cast<int32_t>(budget);
}

DrawRect Saver::ShownStoredArea() const {
  const DibImage& picture = animation_.working_image;
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  const int32_t window_width = animation_.frame_width;
  const int32_t window_height = animation_.frame_height;
  int64_t x0 = 0;
  int64_t y0 = 0;
  int64_t x1 = std::min(w, window_width);
  int64_t y1 = std::min(h, window_height);
  if (animation_.view_mode == kViewCentred) {
    const DrawRect at = CentredRectangle(w, h, window_width, window_height);
    x0 = std::max<int64_t>(0, -int64_t{at.x});
    y0 = std::max<int64_t>(0, -int64_t{at.y});
    x1 = std::min<int64_t>(w, int64_t{window_width} - at.x);
    y1 = std::min<int64_t>(h, int64_t{window_height} - at.y);
  }
  if (x1 <= x0 || y1 <= y0) return DrawRect{};
  // The picture's rows are stored bottom-up.
  return DrawRect{static_cast<int32_t>(x0), static_cast<int32_t>(h - y1), static_cast<int32_t>(x1 - x0),
                  static_cast<int32_t>(y1 - y0)};
}

// One dissolve step: for centred, tiled and grid only the part that can reach the frame
// before the next restore (the shown area grown by the steps left), exact on what is
// shown; a full step otherwise. Past the budget the shown area's border would drift, so
// the budget leaves room for more steps than the schedule gives.
bool Saver::Step() {
  const int32_t view = animation_.view_mode;
  const int32_t budget = StepBudget();
  const int32_t kind = animation_.working_image.Kind();
  // A saver on a frame of no size is read through its working picture (the tool's
  // frames), all of which is then shown.
  const bool has_frame = place_.width > 0 && place_.height > 0;
  const bool bounded = has_frame && budget > 0 && (view == kViewCentred || view == kViewTiled || view == kViewGrid) &&
                       (kind == kPixelColour || kind == kPixelGray);
  bool stepped = true;
  if (bounded) {
    const int32_t steps_left = std::max(1, budget - steps_since_restore_);
    stepped = bounded_.Step(animation_.working_image, ShownStoredArea(), steps_left);
    bounded_since_restore_ = true;
  } else {
    stepped = DissolveStep(animation_);
  }
  if (stepped && steps_since_restore_ < (int32_t{1} << 30)) ++steps_since_restore_;
  return stepped;
}

void Saver::Restore() {
  const FrameBuffer view = FrameView(frame_, place_);
  // The folder's next picture was prepared on the worker since the last restore; this
  // only waits for it when the restore interval is shorter than its preparation.
  // A picture the front end named for this restore comes first.
  bool changed = false;
  if (!next_path_.empty()) {
    changed = TakeNamedPicture();
  } else if (folder_mode_ && worker_ != nullptr) {
    FramedPicture next;
    if (worker_->Take(next)) changed = AdoptPicture(next);
    worker_->Request(place_.width, place_.height);
  }
  if (!RestoreTick(animation_, view, random_)) steps_succeeded_ = false;
  steps_since_restore_ = 0;
  bounded_since_restore_ = false;
  last_was_restore_ = true;
  whole_handover_ = animation_.random_mode || changed;
  if (changed) {
    // Nothing of the picture before stays beside one of another size or place.
    FillFrameBlack(view);
    // A moving picture of another size starts inside the range of its bounce.
    ResizeSaverAnimation(animation_, animation_.frame_width, animation_.frame_height);
  }
}

// next (prepared for the frame as it was) made the picture shown from the next restore
// on; a resize since it was prepared makes it again. False, with the current picture
// kept, when that fails.
bool Saver::AdoptPicture(FramedPicture& next) {
  if (!MakeFitFor(next.picture, next.path, next.own_width, next.own_height, nullptr, false, place_.width,
                  place_.height)) {
    return false;
  }
  animation_.loaded_image.MoveFrom(next.picture);
  animation_.fitted_image.MoveFrom(next.fitted);
  MakeRandomFit(animation_.loaded_image);
  source_path_ = std::move(next.path);
  own_width_ = next.own_width;
  own_height_ = next.own_height;
  kept_source_.Clear();  // it has a file
  return true;
}

void Saver::SetNextPicture(const std::string& path) {
  next_path_ = path;
  if (running_ && !next_path_.empty()) RequestNamedPicture();
}

void Saver::RequestNamedPicture() {
  // Made for the place as the folder's next picture is: shrunk by area where fit shrinks it.
  if (named_worker_ == nullptr) {
    named_worker_ = std::make_unique<NextPictureWorker>(opener_, FolderPlaylist{}, FitsTheFrame(),
                                                        options_.view_mode == kViewRandom);
  }
  named_worker_->RequestFile(next_path_, place_.width, place_.height);
}

bool Saver::TakeNamedPicture() {
  if (named_worker_ == nullptr) RequestNamedPicture();
  FramedPicture next;
  switch (named_worker_->TakeIfReady(next)) {
    case NextPictureWorker::TakeResult::kNotReady:
      return false;  // still named, for the restore after this one
    case NextPictureWorker::TakeResult::kNoPicture:
      next_path_.clear();
      return false;
    case NextPictureWorker::TakeResult::kTaken:
      break;
  }
  next_path_.clear();
  return AdoptPicture(next);
}

bool Saver::NextPictureReady() const {
  if (!next_path_.empty()) return named_worker_ != nullptr && named_worker_->Ready();
  return worker_ != nullptr && worker_->Ready();
}

DrawRect Saver::InFrame(const DrawRect& area) const {
  // Clipped to the place, so that a saver never hands over its neighbours' pixels.
  const int64_t left = std::max<int64_t>(area.x, 0);
  const int64_t top = std::max<int64_t>(area.y, 0);
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(area.x) + area.width, place_.width);
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(area.y) + area.height, place_.height);
  if (right <= left || bottom <= top) return DrawRect{place_.x, place_.y, 0, 0};
  return DrawRect{static_cast<int32_t>(left + place_.x), static_cast<int32_t>(top + place_.y),
                  static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

DrawRect Saver::HandoverArea() const {
  if (whole_handover_ || !running_) return place_;
  return InFrame(ComposedArea(animation_));
}

bool Saver::HandsOverGridCells() const {
  return running_ && !whole_handover_ && animation_.view_mode == kViewGrid;
}

DrawRect Saver::NextCover() const {
  if (!running_) return DrawRect{};
  if (animation_.view_mode == kViewGrid && last_was_restore_) return DrawRect{};
  return InFrame(NextComposedArea(animation_));
}

}  // namespace mirvak
