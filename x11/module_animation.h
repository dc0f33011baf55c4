// The module's side of the portable saver animation: the settings from the options,
// the random numbers, and the frame the presenter gives it to compose into.
#pragma once

#include <cstdint>

#include "image/dib_image.h"
#include "saver/frame_composer.h"
#include "saver/picture_folder.h"
#include "saver/saver_animation.h"

namespace mirvak {

struct ModuleAnimationSettings {
  int32_t view_mode;
  int32_t invert;
  uint32_t restore_interval_ms;
};

class ModuleAnimation {
 public:
  // Starts on picture (taken over, left empty) composing into frame. Returns 0, or 1
  // when the picture cannot be animated (empty, two-level, or no memory for its copy).
  int32_t Start(const ModuleAnimationSettings& settings, DibImage& picture, const FrameBuffer& frame);
  // A folder's pictures, one per restore: the playlist the first picture came from.
  void UseFolder(FolderPlaylist playlist);
  // stream 1: the frame is composed past the caches, for a frame another process reads
  // (the X server, from a shared segment) while the module takes its step.
  void StreamFrame(int32_t stream);
  // The frame to compose into from now on, of the same size (the presenter's next).
  void UseFrame(const FrameBuffer& frame);
  // What the next compose surely overwrites: the rectangle it draws, or, for the grid,
  // whose cells leave the rest of the frame as it is, the whole frame when the last tick
  // drew the same cells (nothing after a restore, which may have written anywhere).
  DrawRect NextCover() const;
  // The rectangle the last compose drew within.
  DrawRect LastComposedArea() const;
  // The window's new size, with the new frame to compose into.
  void Resize(const FrameBuffer& frame);
  // The 50-ms tick: the frame composed, then one dissolve step.
  void DissolveTick();
  // Its two halves, for a front end that hands the frame over between them: ComposeFrame
  // then DissolveStep do what DissolveTick does.
  void ComposeFrame();
  void DissolveStep();
  // The restore tick: the frame composed, the picture restored (in random mode the next
  // method chosen and the frame blacked out). With a folder the restore shows its next
  // picture; a file that no longer opens is skipped, and when none is left the picture
  // stays.
  void RestoreTick();

 private:
  SaverAnimation animation_;
  bool folder_mode_ = false;
  FolderPlaylist playlist_;
  FrameBuffer frame_{nullptr, 0, 0, 0};
  bool last_tick_restored_ = false;
};

// The Windows saver's settings for the module's options (the file is the module's
// business, not the animation's).
SaverSettings ModuleSaverSettings(const ModuleAnimationSettings& settings);

}  // namespace mirvak
