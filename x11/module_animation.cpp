/*
 * Runs one saver animation against a frame that the caller supplies and can exchange. Start and
 * Resize store the frame and pass its size on, UseFrame only swaps the stored frame, and the
 * compose and restore calls draw into whichever was stored last, so the swap has to come before
 * them. A flag remembers whether the last tick was a restore, and NextCover reads it to judge how
 * much of the next frame will be overwritten.
 */
#include "x11/module_animation.h"

#include <utility>

#include "saver/saver_settings.h"

namespace mirvak {

SaverSettings ModuleSaverSettings(const ModuleAnimationSettings& settings) {
  SaverSettings saver = DefaultSaverSettings();
  saver.view_mode = settings.view_mode;
  // The option counts as set for any nonzero value, which is brought down to exactly 1 here.
  saver.blt_mode = settings.invert != 0 ? 1 : 0;
  saver.timeout_ms = settings.restore_interval_ms;
  saver.file_path[0] = '\0';
  return saver;
}

int32_t ModuleAnimation::Start(const ModuleAnimationSettings& settings, DibImage& picture,
                               const FrameBuffer& frame) {
  frame_ = frame;
  return StartSaverAnimation(animation_, ModuleSaverSettings(settings), picture, frame.width,
                             frame.height, LibraryRandom());
}

void ModuleAnimation::StreamFrame(int32_t stream) { animation_.stream_frame = stream != 0 ? 1 : 0; }

void ModuleAnimation::Resize(const FrameBuffer& frame) {
  frame_ = frame;
  last_tick_restored_ = false;  // the new frame is black
  ResizeSaverAnimation(animation_, frame.width, frame.height);
}

void ModuleAnimation::UseFrame(const FrameBuffer& frame) { frame_ = frame; }

DrawRect ModuleAnimation::NextCover() const {
  if (animation_.view_mode == kViewGrid && last_tick_restored_) return DrawRect{};
  return NextComposedArea(animation_);
}

DrawRect ModuleAnimation::LastComposedArea() const { return ComposedArea(animation_); }

void ModuleAnimation::DissolveTick() {
  // The namespace prefix is needed: inside the class the plain name finds this method, which takes
  // no arguments.
  mirvak::DissolveTick(animation_, frame_);
  last_tick_restored_ = false;
}

void ModuleAnimation::ComposeFrame() {
  ComposeSaverFrame(animation_, frame_);
  last_tick_restored_ = false;
}

void ModuleAnimation::DissolveStep() { DissolveSaverPicture(animation_); }

void ModuleAnimation::UseFolder(FolderPlaylist playlist) {
  playlist_ = std::move(playlist);
  folder_mode_ = true;
}

void ModuleAnimation::RestoreTick() {
  // The next picture must be in loaded_image before the restore below, or this restore would show
  // the previous one again.
  if (folder_mode_) TakeNextFolderPicture(playlist_, animation_.loaded_image);
  mirvak::RestoreTick(animation_, frame_, LibraryRandom());
  last_tick_restored_ = true;
  // A moving picture of another size starts inside the range of its bounce.
  if (folder_mode_) ResizeSaverAnimation(animation_, animation_.frame_width, animation_.frame_height);
}

}  // namespace mirvak
