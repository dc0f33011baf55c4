#include "x11/module_tick.h"

namespace mirvak {
namespace {

// The presenter's next frame made ready for a compose that overwrites cover, and given
// to the animation; stored past the caches when the server reads it.
void BeginFrame(ModuleAnimation& animation, X11Presenter& presenter, const DrawRect& cover) {
  presenter.BeginFrame(cover);
  animation.UseFrame(presenter.Frame());
  animation.StreamFrame(presenter.ServerReadsFrame());
}

}  // namespace

void RunDissolveTick(ModuleAnimation& animation, X11Presenter& presenter) {
  BeginFrame(animation, presenter, animation.NextCover());
  animation.ComposeFrame();
  presenter.FrameWritten(animation.LastComposedArea());
  // The step reads and writes the picture, never the frame: the server may copy it now.
  presenter.Present();
  animation.DissolveStep();
}

void RunRestoreTick(ModuleAnimation& animation, X11Presenter& presenter) {
  BeginFrame(animation, presenter, animation.NextCover());
  animation.RestoreTick();
  // In random mode the frame is blacked out: it may have changed anywhere.
  const FrameBuffer& frame = presenter.Frame();
  presenter.FrameWritten(DrawRect{0, 0, frame.width, frame.height});
  presenter.Present();
}

void RunDissolveTickReference(ModuleAnimation& animation, X11Presenter& presenter) {
  BeginFrame(animation, presenter, animation.NextCover());
  animation.StreamFrame(0);
  animation.DissolveTick();
  presenter.FrameWritten(animation.LastComposedArea());
  presenter.PresentAndWait();
}

}  // namespace mirvak
