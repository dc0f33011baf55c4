#include "saver/saver.h"

#include <algorithm>
#include <cstring>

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

Saver::Saver(const SaverOptions& options, RandomSource random) : options_(options), random_(random) {}

SaverOpenResult Saver::Open(const char* path, bool refuse_two_level) {
  open_reason_.clear();
  folder_mode_ = false;
  refuse_two_level_ = refuse_two_level;
  if (path == nullptr) path = "";
  if (IsPictureFolder(path)) {
    folder_mode_ = true;
    // The shuffle's seed comes from the saver's one source, two draws of 15 bits.
    const uint32_t high = static_cast<uint32_t>(Next(random_));
    const uint32_t seed = high << 15 | static_cast<uint32_t>(Next(random_));
    StartPlaylist(playlist_, ListPictureFiles(path), seed);
    switch (OpenNextFolderPicture(playlist_, refuse_two_level, opened_, nullptr, nullptr)) {
      case FolderPictureResult::kOpened:
        return SaverOpenResult::kOpened;
      case FolderPictureResult::kAllTwoLevel:
        return SaverOpenResult::kTwoLevel;
      case FolderPictureResult::kNoneReadable:
        break;
    }
    return SaverOpenResult::kNoneLeft;
  }
  PictureOpenReport report;
  DibImage picture;
  if (mirvak::OpenPicture(path, &picture, &report) != PictureOpenStatus::kOpened) {
    // The default "Sample.bmp", which a fresh install does not ship, is the built-in sample.
    const BmpLoadStatus status = report.bmp.status;
    const bool not_there = status == BmpLoadStatus::kNotAFile || status == BmpLoadStatus::kCannotOpen;
    if (!not_there || std::strcmp(path, kSettingKeys[kFilePathKey].default_text) != 0) {
      open_reason_ = report.reason;
      return SaverOpenResult::kCannotOpen;
    }
    if (DrawSamplePicture(&picture) == 0) {
      open_reason_ = "cannot draw the sample picture: not enough memory";
      return SaverOpenResult::kNoMemory;
    }
  }
  opened_.MoveFrom(picture);
  if (refuse_two_level && opened_.IsBilevel() != 0) return SaverOpenResult::kTwoLevel;
  return SaverOpenResult::kOpened;
}

SaverOpenResult Saver::OpenSample() {
  open_reason_.clear();
  folder_mode_ = false;
  if (DrawSamplePicture(&opened_) == 0) {
    open_reason_ = "cannot draw the sample picture: not enough memory";
    return SaverOpenResult::kNoMemory;
  }
  return SaverOpenResult::kOpened;
}

SaverOpenResult Saver::OpenPicture(DibImage& picture) {
  open_reason_.clear();
  folder_mode_ = false;
  opened_.MoveFrom(picture);
  if (opened_.IsLoaded() == 0) return SaverOpenResult::kCannotOpen;
  if (opened_.IsBilevel() != 0) return SaverOpenResult::kTwoLevel;
  return SaverOpenResult::kOpened;
}

SaverOpenResult Saver::OpenAlongside(const Saver& first, int32_t pictures_ahead) {
  open_reason_.clear();
  folder_mode_ = first.folder_mode_;
  refuse_two_level_ = first.refuse_two_level_;
  if (folder_mode_) {
    // The first saver has taken its picture already: the next index is one ahead of it.
    playlist_ = first.playlist_;
    for (int32_t skipped = 1; skipped < pictures_ahead; ++skipped) {
      if (NextPlaylistIndex(playlist_) < 0) break;
    }
    switch (OpenNextFolderPicture(playlist_, refuse_two_level_, opened_, nullptr, nullptr)) {
      case FolderPictureResult::kOpened:
        return SaverOpenResult::kOpened;
      case FolderPictureResult::kAllTwoLevel:
        return SaverOpenResult::kTwoLevel;
      case FolderPictureResult::kNoneReadable:
        break;
    }
    return SaverOpenResult::kNoneLeft;
  }
  if (!opened_.CopyFrom(first.Picture())) {
    open_reason_ = "cannot copy the picture: not enough memory";
    return SaverOpenResult::kNoMemory;
  }
  return opened_.IsLoaded() != 0 ? SaverOpenResult::kOpened : SaverOpenResult::kCannotOpen;
}

const DibImage& Saver::Picture() const {
  // The animation takes the picture over when it starts, also when it then refuses it.
  return animation_.loaded_image.IsLoaded() != 0 ? animation_.loaded_image : opened_;
}

bool Saver::Place(const FrameBuffer& frame, const DrawRect& place) {
  frame_ = frame;
  place_ = place;
  if (!running_) {
    running_ = StartSaverAnimation(animation_, options_, opened_, place.width, place.height, random_);
    whole_handover_ = true;
    return running_;
  }
  last_was_restore_ = false;  // a new frame is black
  whole_handover_ = true;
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
  if (!DissolveStep(animation_)) steps_succeeded_ = false;
}

void Saver::Restore() {
  const FrameBuffer view = FrameView(frame_, place_);
  const bool changed = folder_mode_ && TakeNextFolderPicture(playlist_, animation_.loaded_image);
  if (!RestoreTick(animation_, view, random_)) steps_succeeded_ = false;
  last_was_restore_ = true;
  whole_handover_ = animation_.random_mode || changed;
  if (changed) {
    // Nothing of the picture before stays beside one of another size or place.
    FillFrameBlack(view);
    // A moving picture of another size starts inside the range of its bounce.
    ResizeSaverAnimation(animation_, animation_.frame_width, animation_.frame_height);
  }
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
