#include "x11/module_tick.h"

namespace mirvak {

void RunDissolveTick(ModuleAnimation& animation, X11Presenter& presenter) {
  presenter.AwaitFrame();
  // A frame the server reads later is stored past the caches: the step's picture stays.
  animation.StreamFrame(presenter.ServerReadsFrame());
  animation.ComposeFrame();
  // The step reads and writes the picture, never the frame: the server may copy it now.
  presenter.Present();
  animation.DissolveStep();
}

void RunRestoreTick(ModuleAnimation& animation, X11Presenter& presenter) {
  presenter.AwaitFrame();
  animation.StreamFrame(presenter.ServerReadsFrame());
  animation.RestoreTick();
  presenter.Present();
}

void RunDissolveTickReference(ModuleAnimation& animation, X11Presenter& presenter) {
  presenter.AwaitFrame();
  animation.StreamFrame(0);
  animation.DissolveTick();
  presenter.PresentAndWait();
}

}  // namespace mirvak
